#pragma once

#include "pack/widget_support.h"

#include <QLabel>

namespace vexmoor::pack {

/// An animated image stretched to the widget.
class PackPicture final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackPicture)

public:
  explicit PackPicture(QWidget *parent);
  MouseRouter router;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace vexmoor::pack
