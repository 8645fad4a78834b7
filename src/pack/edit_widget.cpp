#include "pack/edit_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace vexmoor::pack {

PackEdit::PackEdit(QWidget *parent) : QLineEdit(parent) {}

void PackEdit::keyPressEvent(QKeyEvent *event) {
  if (inputMode == kInputDigitsOnly) {
    const QString text = event->text();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && modifiers == Qt::NoModifier;
    const bool digits =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Only typed characters are checked; paste and input methods go in as they are.
    if (typed && !digits) {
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
  add(QStringLiteral("剪切(&T)"), "EditCutAction", selected && !isReadOnly(), &QLineEdit::cut);
  add(QStringLiteral("复制(&C)"), "EditCopyAction", selected, &QLineEdit::copy);
  add(QStringLiteral("粘贴(&P)"), "EditPasteAction", canPaste, &QLineEdit::paste);
  menu->addSeparator()->setObjectName(QStringLiteral("EditSeparator"));
  add(QStringLiteral("全部选择(&A)"), "EditSelectAllAction", !text().isEmpty(),
      &QLineEdit::selectAll);
  return menu;
}

void PackEdit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = CreateMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void PackEdit::mousePressEvent(QMouseEvent *event) {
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
