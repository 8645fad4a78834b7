#pragma once

// Helpers shared by the pack's widgets: code-page conversion to QString,
// fonts, and routing a control's mouse events through its host window.

#include "pack/types.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QMouseEvent;
class QPoint;
class QWidget;

namespace vexmoor::pack {

class HostWidget;

/// CP936 text to QString and back, through the platform's conversions.
QString FromCp936(std::string_view text);
std::string ToCp936(const QString &text);

/// The font of a FontSpec. No family: the application's default family, or
/// the system's. A family that is not installed falls back to an installed
/// CJK family, which draws every text the program gives.
QFont MakeFont(const FontSpec &wanted);

/// Packs a point into an lParam as the window system does: x low, y high.
std::intptr_t MakeLParam(QPoint p);

/// Who a control widget is when it reports mouse events to its host.
struct ControlRef {
  HostWidget *host = nullptr;
  Handle handle = 0;
  int kind = 0;
};

/// Routes one control widget's mouse events through the host: the message
/// handler first, then the control's own processing, then the click handlers.
/// Each returns false when the message handler stopped the event.
class MouseRouter {
public:
  ControlRef ref;
  bool Press(QWidget *widget, QMouseEvent *event) const;
  bool DoubleClick(QWidget *widget, QMouseEvent *event) const;
  /// Runs `process` (the control's own release) and then reports a click.
  void Release(QWidget *widget, QMouseEvent *event, const std::function<void()> &process) const;
  /// Reports a click made from the keyboard, at the control's centre, to the
  /// same click handler as a mouse click.
  void KeyClick(QWidget *widget) const;
};

} // namespace vexmoor::pack
