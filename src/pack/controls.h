#pragma once

#include "pack/types.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

namespace vexmoor::pack {

class Button;
class WindowHost;

/// What every control shares: a handle for its whole life, and a Qt widget
/// between Create and Destroy. Creating a control again replaces its widget.
class Control {
public:
  Control() = default;
  virtual ~Control();
  Control(const Control &) = delete;
  Control &operator=(const Control &) = delete;

  Handle handle() const { return reinterpret_cast<Handle>(this); }
  QWidget *widget() const { return m_widget; }

  /// Names the widget (QObject::objectName), so tests can find it; call after Create.
  void SetName(const char *name);
  /// What assistive technologies call the control (CP936; a screen reader
  /// reads it out); call after Create.
  void SetAccessibleName(std::string_view name);

  /// Which edges of a resizable window the control keeps its distance to:
  /// left and right (top and bottom) together stretch it with the window, one
  /// alone moves it with that edge, neither keeps it centred. Without a call a
  /// control stays where it was put (left and top). Call after Create; a
  /// control made again starts unanchored.
  void SetAnchors(bool left, bool top, bool right, bool bottom);

  /// Deletes the widget; nothing when there is none.
  void Destroy();

protected:
  void Adopt(QWidget *widget); ///< takes ownership through Qt's parent
  QPointer<QWidget> m_widget;  // null once the widget or its window has gone
};

/// A static text; presses on it drag the window and report nothing.
class Label final : public Control {
public:
  /// Text colour black or white against the background behind it, at textAlpha;
  /// glowColorRef is a COLORREF (0x00BBGGRR), the colour of a soft halo.
  void Create(WindowHost &host, int x, int y, int width, int height, std::string_view text,
              const FontSpec &font, unsigned glowColorRef, int textAlpha);
  /// The control the label names: assistive technologies read the label as
  /// its name. Nothing before both are created.
  void SetBuddy(const Control &control);
};

/// A one-line edit box with the pack's right-click menu (cut, copy, paste, a
/// separator, select all; texts from the application's identity). Input mode kInputDigitsOnly
/// ignores typed characters other than 0-9; pasted and input-method text goes in as it is.
class EditBox final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height, const FontSpec &font,
              int inputMode);
  std::string GetText() const;         ///< code page 936; empty before Create
  void SetText(std::string_view text); ///< code page 936; nothing before Create
  /// Enter in the box clicks `button`, as a click with the mouse would (Qt's
  /// click, then the click handler). Nothing before both are created.
  void SetEnterButton(const Button &button);
};

/// A push button; reports kKindButton, also when Space or Enter on it clicks it.
class Button final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height, std::string_view text,
              const FontSpec &font);
  /// A key (Qt key and modifiers, such as Qt::ALT | Qt::Key_A) anywhere in
  /// the window clicks the button as Space on it does; its text stays as it
  /// is. Nothing before Create.
  void SetShortcut(int key);
};

/// An animated image (a Qt resource path) stretched to the control, looping as
/// the file says; reports kKindPicture.
class Picture final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height, const char *imageResource);
};

} // namespace vexmoor::pack
