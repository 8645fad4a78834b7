#include "pack/edit_widget.h"

#include "pack/application.h"
#include "pack/host_widget.h"
#include "pack/widget_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace vexmoor::pack {

namespace {

int g_blinkTimeoutMs = 10000;
int g_flashTimeMs = -1; // the system's blink period, kept while blinking is off

} // namespace

PackEdit::PackEdit(QWidget *parent) : QLineEdit(parent), m_blinkTimeout(new QTimer(this)) {
  if (g_flashTimeMs < 0)
    g_flashTimeMs = QApplication::cursorFlashTime();
  m_blinkTimeout->setSingleShot(true);
  m_blinkTimeout->setInterval(g_blinkTimeoutMs);
  connect(m_blinkTimeout, &QTimer::timeout, this, [] { QApplication::setCursorFlashTime(0); });
  // Nor while the window cannot be seen; it blinks again when it can.
  if (auto *host = qobject_cast<HostWidget *>(parent)) {
    connect(host, &HostWidget::onScreenChanged, this, [this](bool onScreen) {
      if (onScreen && hasFocus()) {
        KeepBlinking();
      } else if (!onScreen) {
        m_blinkTimeout->stop();
        QApplication::setCursorFlashTime(0);
      }
    });
  }
}

void PackEdit::OverrideBlinkTimeout(int ms) { g_blinkTimeoutMs = ms > 0 ? ms : 10000; }

void PackEdit::KeepBlinking() {
  if (QApplication::cursorFlashTime() != g_flashTimeMs)
    QApplication::setCursorFlashTime(g_flashTimeMs);
  m_blinkTimeout->start(g_blinkTimeoutMs);
}

void PackEdit::focusInEvent(QFocusEvent *event) {
  KeepBlinking();
  QLineEdit::focusInEvent(event);
}

void PackEdit::inputMethodEvent(QInputMethodEvent *event) {
  KeepBlinking();
  QLineEdit::inputMethodEvent(event);
}

namespace {

// The edit commands QLineEdit runs before it looks at a key's text.
bool IsShortcut(const QKeyEvent *event) {
  for (const QKeySequence::StandardKey key :
       {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll,
        QKeySequence::Undo, QKeySequence::Redo})
    if (event->matches(key))
      return true;
  return false;
}

// Whether QLineEdit would insert the key's text: the same test as Qt's own
// (printable, format or private-use characters, not with Ctrl or Ctrl+Shift,
// which are shortcuts). AltGr comes as Ctrl+Alt on some systems and as a group
// switch on others, so modifiers alone cannot tell typing from a shortcut.
bool InsertsText(const QKeyEvent *event) {
  const QString text = event->text();
  if (text.isEmpty())
    return false;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c.isPrint() || c.category() == QChar::Other_Format ||
           c.category() == QChar::Other_PrivateUse || c.isSurrogate();
  });
}

} // namespace

void PackEdit::keyPressEvent(QKeyEvent *event) {
  KeepBlinking();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (enterButton != nullptr && modifiers == Qt::NoModifier &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // A held key repeats; one press is one click.
    if (!event->isAutoRepeat())
      enterButton->KeyClick();
    event->accept();
    return;
  }
  if (inputMode == kInputDigitsOnly && !IsShortcut(event) && InsertsText(event)) {
    const QString text = event->text();
    const bool digits =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Only typed characters are checked; paste and input methods go in as they are.
    if (!digits) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

QMenu *PackEdit::CreateMenu() {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("EditBoxMenu"));
  auto add = [&](const QString &text, const char *name, bool enabled, auto slot) {
    QAction *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
  };
  const bool selected = hasSelectedText();
  const QClipboard *clipboard = QApplication::clipboard();
  const bool canPaste = !isReadOnly() && clipboard != nullptr && !clipboard->text().isEmpty();
  const EditMenuTexts &texts = CurrentApplicationIdentity().editMenu;
  // Qt's own texts (its translation's, when one is loaded) unless the program gives its own.
  auto label = [](const std::string &given, const char *qtText) {
    return given.empty() ? QCoreApplication::translate("QLineEdit", qtText) : FromCp936(given);
  };
  add(label(texts.cut, "Cu&t"), "EditCutAction", selected && !isReadOnly(), &QLineEdit::cut);
  add(label(texts.copy, "&Copy"), "EditCopyAction", selected, &QLineEdit::copy);
  add(label(texts.paste, "&Paste"), "EditPasteAction", canPaste, &QLineEdit::paste);
  menu->addSeparator()->setObjectName(QStringLiteral("EditSeparator"));
  add(label(texts.selectAll, "Select All"), "EditSelectAllAction", !text().isEmpty(),
      &QLineEdit::selectAll);
  return menu;
}

void PackEdit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = CreateMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void PackEdit::mousePressEvent(QMouseEvent *event) {
  KeepBlinking();
  if (router.Press(this, event))
    QLineEdit::mousePressEvent(event);
}

void PackEdit::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { QLineEdit::mouseReleaseEvent(event); });
}

void PackEdit::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(this, event))
    QLineEdit::mousePressEvent(event);
}

} // namespace vexmoor::pack
