#pragma once

#include "pack/types.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vexmoor::pack {

class HostWidget;

/// `frame` made to fit the available area of the screen it covers most (the
/// primary screen's when it covers none): no larger than that area (but never
/// below `minimum`), moved until it lies on it. nullopt for a rectangle no
/// window can have (no width or height, or beyond Qt's largest widget).
std::optional<QRect> FitToScreens(const QRect &frame, const QSize &minimum);

/// The main window and its host: frameless, translucent, fixed size unless
/// made resizable, with its
/// own title bar, background and zoom-and-fade effects. Constructed empty (no
/// window); Create gives it one, Destroy takes it away.
///
/// Messages: the message handler is called first with kWmClose, kWmDestroy,
/// kWmSysCommand (kScMinimize) and the mouse messages of the window and its
/// controls (lParam = MAKELPARAM(x, y) in window coordinates); -1 lets the host
/// go on, any other value stops the host's own processing of that message.
/// Events: a left press and release over the same control is a click, reported
/// after the control has processed the release; a double-click calls the
/// double-click handler (wParam kDoubleClickWParam) before the control takes
/// its second press. lParam is MAKELPARAM(x, y) in the control's coordinates.
class WindowHost {
public:
  WindowHost();
  ~WindowHost();
  WindowHost(const WindowHost &) = delete;
  WindowHost &operator=(const WindowHost &) = delete;

  /// Creates the hidden window, placed by the work-area rule
  /// left = (workWidth - workLeft - width) / 2, top = (workHeight - workTop - height) / 2.
  /// Window icons come from the application's identity. Returns the window's handle.
  Handle Create(std::string_view caption, int width, int height);

  /// Attaches the host: background image (a file or Qt resource path, UTF-8),
  /// title-bar flags, background opacity 0-255.
  void Attach(const char *backgroundResource, int titleFlags, int opacity);

  /// Lets the window be resized from its edges and the size grip at its
  /// bottom right ("SizeGrip"), and maximised and restored by a double-click
  /// on its title bar; never smaller than minimumWidth x minimumHeight. The
  /// controls keep their places unless anchored (Control::SetAnchors).
  void SetResizable(int minimumWidth, int minimumHeight);

  /// The window's place, size and state (maximised or not), for
  /// RestoreGeometry in a later run; empty without a window.
  std::string SaveGeometry() const;
  /// Puts the window where SaveGeometry said, fitted to the available area of
  /// the screen it covers most (FitToScreens) before it is shown; false, and
  /// nothing changes, when the bytes are no such thing or their rectangle
  /// cannot be a window's.
  bool RestoreGeometry(std::string_view bytes);

  bool IsMaximized() const;
  /// Maximises a normal window and restores a maximised one, as a
  /// double-click on the title bar does. Nothing unless resizable.
  void ToggleMaximized();

  /// Shows the window with the effect; returns when the effect has finished.
  void Show(int effect);

  /// The effect played when the window receives the close message.
  void SetClosingEffect(int effect);

  void SetMessageHandler(MessageHandler handler);
  void SetClickHandler(EventHandler handler);
  void SetDoubleClickHandler(EventHandler handler);

  /// Posts the close message, as the title bar's close button does. The close
  /// path: kWmClose to the handler; unless stopped, the closing effect, then
  /// Destroy.
  void PostClose();

  Handle handle() const;
  QWidget *widget() const; ///< nullptr before Create and after Destroy

  /// Sends kWmDestroy to the handler (once per window), drops the handlers and
  /// lets the window go. Nothing when there is no window.
  void Destroy();

private:
  friend class Control;
  HostWidget *Live() const; ///< the window unless it is gone or going
  QPointer<HostWidget> m_widget;
};

} // namespace vexmoor::pack
