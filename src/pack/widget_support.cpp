/*
 * Converts texts between CP936 and Qt's UTF-16, chooses fonts that are installed, and takes a
 * control's mouse events past its host. A MouseRouter holds just its ref; the press in progress
 * lives in the host's pressedControl, which Press and DoubleClick set and Release compares and
 * clears. The message handler comes first for each mouse event and can end the route there;
 * otherwise the control does its own work before a click is reported.
 */
#include "pack/widget_support.h"

#include "pack/application.h"
#include "pack/host_widget.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>

namespace vexmoor::pack {

QString FromCp936(std::string_view text) {
  const std::u16string utf16 = Cp936ToUtf16(text);
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string ToCp936(const QString &text) {
  return Utf16ToCp936(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

QFont MakeFont(const FontSpec &wanted) {
  // The asked family wins, then the identity's default, then Qt's application font.
  const std::string &named =
      wanted.family.empty() ? CurrentApplicationIdentity().defaultFontFamily : wanted.family;
  QString family = named.empty() ? QApplication::font().family() : FromCp936(named);
  if (!QFontDatabase::hasFamily(family)) {
    // Linux rarely has the Windows families; any installed CJK family keeps
    // the Chinese texts legible at the same pixel size.
    family = QApplication::font().family();
    for (const char *candidate :
         {"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"}) {
      if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
        family = QString::fromLatin1(candidate);
        break;
      }
    }
  }
  QFont font(family);
  // QFont refuses pixel sizes of zero or less, so these become 12.
  font.setPixelSize(wanted.pixelSize > 0 ? wanted.pixelSize : 12);
  return font;
}

// Each half keeps 16 bits: (5, 3) gives 0x00030005, and an x of -1 becomes 0xFFFF, to be read back
// as a signed 16-bit number.
std::intptr_t MakeLParam(QPoint p) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(p.y() & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(p.x() & 0xFFFF));
}

bool MouseRouter::Press(QWidget *widget, QMouseEvent *event) const {
  HostWidget *host = ref.host;
  if (host == nullptr)
    return true;
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::RightButton)
    return true;
  const QPoint local = event->position().toPoint();
  const unsigned message = button == Qt::LeftButton ? kWmLButtonDown : kWmRButtonDown;
  if (!host->SendMessage(message, 0, MakeLParam(widget->mapTo(host, local))))
    return false;
  if (button == Qt::LeftButton)
    host->pressedControl = widget;
  return true;
}

bool MouseRouter::DoubleClick(QWidget *widget, QMouseEvent *event) const {
  HostWidget *host = ref.host;
  if (host == nullptr || event->button() != Qt::LeftButton)
    return true;
  const QPoint local = event->position().toPoint();
  if (!host->SendMessage(kWmLButtonDblClk, 0, MakeLParam(widget->mapTo(host, local))))
    return false;
  // The double-click handler sees the state left by the first click; the
  // control then takes the second press like any other press.
  host->ReportEvent(host->doubleClickHandler, ref.handle, kDoubleClickWParam, MakeLParam(local),
                    ref.kind);
  // The second release thus counts as a click too: one double-click reports click, double-click,
  // click.
  host->pressedControl = widget;
  return true;
}

void MouseRouter::Release(QWidget *widget, QMouseEvent *event,
                          const std::function<void()> &process) const {
  // Guarded, because the handler or process may delete the host before the click is reported.
  QPointer<HostWidget> host = ref.host;
  if (host == nullptr || event->button() != Qt::LeftButton) {
    process();
    return;
  }
  const QPoint local = event->position().toPoint();
  if (!host->SendMessage(kWmLButtonUp, 0, MakeLParam(widget->mapTo(host, local))))
    return;
  process();
  if (host == nullptr)
    return;
  // Qt delivers the release to the pressed widget wherever it happens, so the
  // position decides whether it was over the same control.
  const bool click = host->pressedControl == widget && widget->rect().contains(local);
  // Cleared before the report, so that a handler running its own event loop finds no press left
  // over.
  host->pressedControl = nullptr;
  if (click)
    host->ReportEvent(host->clickHandler, ref.handle, 0, MakeLParam(local), ref.kind);
}

// Skips the message handler and leaves pressedControl alone, as no button was pressed.
void MouseRouter::KeyClick(QWidget *widget) const {
  if (ref.host != nullptr)
    ref.host->ReportEvent(ref.host->clickHandler, ref.handle, 0,
                          MakeLParam(widget->rect().center()), ref.kind);
}

} // namespace vexmoor::pack
