#include "pack/button_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vexmoor::pack {

PackButton::PackButton(QWidget *parent, Glyph glyph) : QPushButton(parent), m_glyph(glyph) {
  if (glyph != Glyph::None)
    setFlat(true);
}

void PackButton::paintEvent(QPaintEvent *event) {
  if (m_glyph == Glyph::None) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown())
    painter.fillRect(rect(), m_glyph == Glyph::Close ? QColor(200, 40, 40, 220)
                                                     : QColor(255, 255, 255, 90));
  else if (underMouse())
    painter.fillRect(rect(), m_glyph == Glyph::Close ? QColor(232, 17, 35, 200)
                                                     : QColor(255, 255, 255, 60));
  painter.setPen(QPen(QColor(255, 255, 255, 250), 1.5));
  const QPointF c = QRectF(rect()).center();
  if (m_glyph == Glyph::Close) {
    painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
  } else {
    painter.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
  }
}

void PackButton::KeyClick() {
  QPointer<PackButton> self = this;
  click();
  if (self != nullptr)
    router.KeyClick(this);
}

void PackButton::keyPressEvent(QKeyEvent *event) {
  // A held key repeats; one press is one click.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (!event->isAutoRepeat())
      KeyClick();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void PackButton::keyReleaseEvent(QKeyEvent *event) {
  // Qt clicks on the release of Space; the handler hears of it after Qt's click,
  // as after a mouse click.
  const bool click = event->key() == Qt::Key_Space && !event->isAutoRepeat() && isDown();
  QPointer<PackButton> self = this;
  QPushButton::keyReleaseEvent(event);
  if (click && self != nullptr)
    router.KeyClick(this);
}

void PackButton::mousePressEvent(QMouseEvent *event) {
  if (router.Press(this, event))
    QPushButton::mousePressEvent(event);
}

void PackButton::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { QPushButton::mouseReleaseEvent(event); });
}

void PackButton::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(this, event))
    QPushButton::mousePressEvent(event);
}

} // namespace vexmoor::pack
