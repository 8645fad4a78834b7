#include "pack/picture_widget.h"

#include <QMouseEvent>

namespace vexmoor::pack {

PackPicture::PackPicture(QWidget *parent) : QLabel(parent) { setScaledContents(true); }

void PackPicture::mousePressEvent(QMouseEvent *event) {
  if (router.Press(this, event))
    event->accept();
}

void PackPicture::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { event->accept(); });
}

void PackPicture::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(this, event))
    event->accept();
}

} // namespace vexmoor::pack
