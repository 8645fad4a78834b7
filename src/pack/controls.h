#pragma once

#include "pack/types.h"

#include <string>
#include <string_view>

class QWidget;

namespace vexmoor::pack {

class WindowHost;

/// What every control shares: a handle for its whole life, and a Qt widget
/// between Create and Destroy.
class Control {
public:
  Control() = default;
  virtual ~Control();
  Control(const Control &) = delete;
  Control &operator=(const Control &) = delete;

  Handle handle() const { return reinterpret_cast<Handle>(this); }
  QWidget *widget() const { return m_widget; }
  void Destroy();

protected:
  void Adopt(QWidget *widget); ///< takes ownership through Qt's parent
  QWidget *m_widget = nullptr;
};

/// A static text; presses on it drag the window and report nothing.
class Label final : public Control {
public:
  /// Text colour black or white against the background behind it, at textAlpha;
  /// glowColorRef is a COLORREF (0x00BBGGRR).
  void Create(WindowHost &host, int x, int y, int width, int height, std::string_view text,
              const FontSpec &font, unsigned glowColorRef, int textAlpha);
};

/// A one-line edit box with the pack's right-click menu.
class EditBox final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height, const FontSpec &font,
              int inputMode);
  std::string GetText() const; ///< empty before Create
  void SetText(std::string_view text);
};

class Button final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height, std::string_view text,
              const FontSpec &font);
};

/// An animated image stretched to the control.
class Picture final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height, const char *imageResource);
};

} // namespace vexmoor::pack
