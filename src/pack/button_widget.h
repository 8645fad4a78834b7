#pragma once

#include "pack/widget_support.h"

#include <QPointer>
#include <QPushButton>

namespace vexmoor::pack {

/// A push button that reports its mouse events; title-bar buttons draw a glyph.
class PackButton final : public QPushButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackButton)

public:
  enum class Glyph { None, Close, Minimize, Maximize };
  PackButton(QWidget *parent, Glyph glyph = Glyph::None);
  MouseRouter router;
  /// Clicks the button as Space or Enter on it does: Qt's click, then the
  /// host's click handler.
  void KeyClick();

protected:
  bool event(QEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  Glyph m_glyph;
  bool m_mouseFocus = false; // focus from a click shows no frame, as on most desktops
};

} // namespace vexmoor::pack
