/*
 * Makes the Qt widgets behind the pack's controls and passes the controls' calls on to them. A
 * Create finds the window's HostWidget, drops the control's former widget, sets up a new one as a
 * child of the host and hands it to Adopt, which stores and shows it. The stored QPointer turns
 * null when Qt deletes the widget, for example along with its window, so the setters test it
 * before use. What was set on a widget goes with it and has to be set again after another Create.
 */
#include "pack/controls.h"

#include "pack/button_widget.h"
#include "pack/edit_widget.h"
#include "pack/host_widget.h"
#include "pack/label_widget.h"
#include "pack/picture_widget.h"
#include "pack/window_frame.h"
#include "pack/window_host.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>

namespace vexmoor::pack {

namespace {

// The cast is unchecked, so the host's widget must be a HostWidget or null; null comes through as
// null and makes Create return early.
HostWidget *HostOf(WindowHost &host) { return static_cast<HostWidget *>(host.widget()); }

} // namespace

Control::~Control() { Destroy(); }

void Control::SetName(const char *name) {
  if (m_widget != nullptr)
    m_widget->setObjectName(QString::fromUtf8(name));
}

void Control::SetAccessibleName(std::string_view name) {
  if (m_widget != nullptr)
    m_widget->setAccessibleName(FromCp936(name));
}

void Control::SetAnchors(bool left, bool top, bool right, bool bottom) {
  // Anchors work only for a direct child of a HostWidget; a control without a widget is left alone
  // as well.
  auto *host = m_widget != nullptr ? qobject_cast<HostWidget *>(m_widget->parentWidget()) : nullptr;
  if (host == nullptr)
    return;
  Qt::Edges edges;
  edges.setFlag(Qt::LeftEdge, left);
  edges.setFlag(Qt::TopEdge, top);
  edges.setFlag(Qt::RightEdge, right);
  edges.setFlag(Qt::BottomEdge, bottom);
  // Qualified, because the member of the same name hides the free function here.
  pack::SetAnchors(*m_widget, edges, host->designSize());
}

void Control::Destroy() {
  // Without the application the widget cannot be deleted safely; it is gone
  // with the process then.
  if (m_widget != nullptr && QCoreApplication::instance() != nullptr)
    delete m_widget.data();
  // The delete has already cleared the pointer; this line matters when there is no application and
  // the widget is only let go.
  m_widget = nullptr;
}

void Control::Adopt(QWidget *widget) {
  m_widget = widget;
  // A child added to a window that is already visible stays hidden until it is shown.
  widget->show();
}

// The colour's lowest byte is red: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
void Label::Create(WindowHost &host, int x, int y, int width, int height, std::string_view text,
                   const FontSpec &font, unsigned glowColorRef, int textAlpha) {
  HostWidget *hostWidget = HostOf(host);
  if (hostWidget == nullptr)
    return;
  // Comes after the host check, so a Create that fails keeps the old widget.
  Destroy();
  auto *label = new PackLabel(FromCp936(text), hostWidget);
  label->setGeometry(x, y, width, height);
  label->setFont(MakeFont(font));
  // The text stands on a plate of the window's colour: the window shows the
  // desktop through it, so what is behind the label is not known.
  label->SetLook(textAlpha, QColor(int(glowColorRef & 0xFF), int((glowColorRef >> 8) & 0xFF),
                                   int((glowColorRef >> 16) & 0xFF)));
  Adopt(label);
}

void Label::SetBuddy(const Control &control) {
  if (auto *label = qobject_cast<QLabel *>(m_widget.data()))
    label->setBuddy(control.widget());
}

void EditBox::Create(WindowHost &host, int x, int y, int width, int height, const FontSpec &font,
                     int inputMode) {
  HostWidget *hostWidget = HostOf(host);
  if (hostWidget == nullptr)
    return;
  Destroy();
  auto *edit = new PackEdit(hostWidget);
  // The handle is the control's own address, so it stays the same when the widget is replaced.
  edit->router.ref = {hostWidget, handle(), kKindEditBox};
  edit->inputMode = inputMode;
  edit->setGeometry(x, y, width, height);
  edit->setFont(MakeFont(font));
  Adopt(edit);
}

std::string EditBox::GetText() const {
  const auto *edit = qobject_cast<const QLineEdit *>(m_widget.data());
  return edit != nullptr ? ToCp936(edit->text()) : std::string();
}

void EditBox::SetText(std::string_view text) {
  if (auto *edit = qobject_cast<QLineEdit *>(m_widget.data()))
    edit->setText(FromCp936(text));
}

// The edit holds the button's widget, not the Button: after either one is created again, this must
// be called again.
void EditBox::SetEnterButton(const Button &button) {
  if (auto *edit = qobject_cast<PackEdit *>(m_widget.data()))
    edit->enterButton = qobject_cast<PackButton *>(button.widget());
}

void Button::Create(WindowHost &host, int x, int y, int width, int height, std::string_view text,
                    const FontSpec &font) {
  HostWidget *hostWidget = HostOf(host);
  if (hostWidget == nullptr)
    return;
  Destroy();
  auto *button = new PackButton(hostWidget);
  button->router.ref = {hostWidget, handle(), kKindButton};
  button->setText(FromCp936(text));
  button->setFont(MakeFont(font));
  button->setGeometry(x, y, width, height);
  Adopt(button);
}

void Button::SetShortcut(int key) {
  // Qt's own shortcut: assistive technologies tell it with the button.
  if (auto *button = qobject_cast<QPushButton *>(m_widget.data()))
    button->setShortcut(QKeySequence(key));
}

void Picture::Create(WindowHost &host, int x, int y, int width, int height,
                     const char *imageResource) {
  HostWidget *hostWidget = HostOf(host);
  if (hostWidget == nullptr)
    return;
  Destroy();
  auto *picture = new PackPicture(hostWidget);
  picture->router.ref = {hostWidget, handle(), kKindPicture};
  picture->setGeometry(x, y, width, height);
  Adopt(picture);
  picture->Load(QString::fromUtf8(imageResource));
}

} // namespace vexmoor::pack
