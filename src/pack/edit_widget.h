#pragma once

#include "pack/button_widget.h"
#include "pack/widget_support.h"

#include <QLineEdit>

class QMenu;

namespace vexmoor::pack {

/// A one-line edit box: digits-only typing in input mode 3, and the pack's menu.
class PackEdit final : public QLineEdit {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackEdit)

public:
  explicit PackEdit(QWidget *parent);
  MouseRouter router;
  int inputMode = 0;
  /// The button that Enter clicks; none when null.
  QPointer<PackButton> enterButton;
  /// The right-click menu: cut, copy, paste, a separator, select all.
  QMenu *CreateMenu();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace vexmoor::pack
