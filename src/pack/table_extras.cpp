/*
 * Builds the small controls around a report table in a window: shortcuts, a filter box with a
 * label beside it, and a status line with an optional action. The filter box needs its calls in
 * order: Create, then SetListBelow, then SetRowsChangedHandler once the list has its widget, as
 * the setters return silently when what they need is not there. Filter text reaches the handlers
 * as UTF-8, while hints, labels and status texts are passed in code page 936. Hiding the filter
 * box also clears it, so its change handler hears of the empty text.
 */
#include "pack/table_extras.h"

#include "pack/host_widget.h"
#include "pack/palette_colours.h"
#include "pack/report_list.h"
#include "pack/widget_support.h"
#include "pack/window_host.h"
#include "platform/codepage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <memory>

namespace vexmoor::pack {

// The shortcut is the window's child and ends with it. Adding the same key twice to one window
// makes it ambiguous to Qt, and then neither action runs.
void AddShortcut(WindowHost &host, int key, std::function<void()> action) {
  QWidget *window = host.widget();
  if (window == nullptr)
    return;
  auto *shortcut = new QShortcut(QKeySequence(key), window);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, window, [action = std::move(action)] {
    if (action)
      action();
  });
}

void SetClipboardText(const std::string &utf8) {
  QApplication::clipboard()->setText(QString::fromStdString(utf8));
}

// Counts just the visible direct children that really closed; one whose close event refuses is
// left out.
int CloseChildWindows(WindowHost &host, const char *objectName) {
  QWidget *window = host.widget();
  if (window == nullptr)
    return 0;
  int closed = 0;
  for (QWidget *child : window->findChildren<QWidget *>(objectName, Qt::FindDirectChildrenOnly))
    if (child->isVisible() && child->close())
      ++closed;
  return closed;
}

namespace {

// The line edit inside FilterBox. Down leads into the table, Escape gives up filtering, and the
// label beside the box is shown and hidden with it.
class FilterEdit final : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  ReportList *listBelow = nullptr;
  // Edit and label are siblings in the window and either may be deleted first; the pointer then
  // turns null.
  QPointer<QWidget> matches;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier &&
        listBelow != nullptr && listBelow->widget() != nullptr) {
      // A negative place means the selected row is not in view, perhaps filtered out, so the
      // selection first moves to a row that is. A selection still in view is kept.
      if (listBelow->PlaceOfRow(listBelow->SelectedRow()) < 0)
        listBelow->MoveSelection(1);
      listBelow->widget()->setFocus(Qt::TabFocusReason);
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      // Cleared while still visible, so the change handler runs before the box goes; the clear in
      // hideEvent then finds nothing left to change and emits nothing.
      clear();
      hide();
      // The table is what the box narrowed: the keys go back to it.
      if (parentWidget() != nullptr)
        parentWidget()->setFocus();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void showEvent(QShowEvent *event) override {
    if (matches != nullptr) {
      matches->show();
      matches->raise();
    }
    QLineEdit::showEvent(event);
  }
  // Clearing here covers each way of hiding, so no filter stays in force behind an unseen box.
  void hideEvent(QHideEvent *event) override {
    clear();
    if (matches != nullptr)
      matches->hide();
    QLineEdit::hideEvent(event);
  }
};

} // namespace

void FilterBox::Create(WindowHost &host, int x, int y, int width, int height, std::string_view hint,
                       int matchesWidth) {
  auto *parent = host.widget();
  if (parent == nullptr)
    return;
  Destroy();
  // The label is the window's child, not the edit's, so it does not go with the old edit and would
  // otherwise be left behind.
  delete m_matches;
  auto *edit = new FilterEdit(parent);
  edit->setPlaceholderText(FromCp936(hint));
  edit->setAccessibleName(FromCp936(hint));
  edit->setClearButtonEnabled(true);
  edit->setGeometry(x, y, width, height);
  if (matchesWidth > 0) {
    // On a plate of its own: it stands over the window's picture.
    auto *matches = new QLabel(parent);
    matches->setObjectName(QStringLiteral("FilterMatches"));
    matches->setTextFormat(Qt::PlainText);
    matches->setAutoFillBackground(true);
    matches->setIndent(6);
    matches->setGeometry(x + width + 6, y, matchesWidth, height);
    matches->hide();
    m_matches = matches;
    edit->matches = matches;
  }
  edit->hide();
  Adopt(edit);
}

void FilterBox::SetListBelow(ReportList &list) {
  // dynamic_cast because FilterEdit has no Q_OBJECT for qobject_cast to use. The list is kept by
  // plain pointer and must outlive the edit.
  if (auto *edit = dynamic_cast<FilterEdit *>(widget()))
    edit->listBelow = &list;
}

void FilterBox::SetRowsChangedHandler(std::function<void(const std::string &)> handler) {
  auto *edit = dynamic_cast<FilterEdit *>(widget());
  if (edit == nullptr || edit->listBelow == nullptr)
    return;
  auto *view = qobject_cast<QAbstractItemView *>(edit->listBelow->widget());
  if (view == nullptr || view->model() == nullptr)
    return;
  // Shared by the three connections below, so a burst of changes ends in one call: 50 inserts
  // before the event loop runs start one timer, and the handler gets the text as it is then.
  auto pending = std::make_shared<bool>(false);
  auto later = [edit, pending, handler = std::move(handler)] {
    if (*pending || !edit->isVisible())
      return;
    *pending = true;
    // The zero timer waits for the event loop, so the handler does not run inside the model's own
    // signal. With the edit as context, the call is dropped if the edit is deleted.
    QTimer::singleShot(0, edit, [edit, pending, handler] {
      *pending = false;
      // Asked again, as the box may have been hidden since the timer started.
      if (edit->isVisible() && handler)
        handler(edit->text().toStdString());
    });
  };
  QAbstractItemModel *model = view->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, edit, later);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, edit, later);
  QObject::connect(model, &QAbstractItemModel::modelReset, edit, later);
}

void FilterBox::SetMatchesText(std::string_view text, bool none) {
  auto *label = qobject_cast<QLabel *>(m_matches.data());
  if (label == nullptr)
    return;
  label->setText(FromCp936(text));
  label->setAccessibleName(label->text());
  label->setVisible(IsShown() && !text.empty());
  // Taken from the parent each time, so the colour set for no matches does not linger once there
  // are some.
  QPalette pal = label->parentWidget()->palette();
  if (none)
    pal.setColor(QPalette::WindowText, Readable(DropColour(pal), pal.color(QPalette::Window)));
  label->setPalette(pal);
}

std::string FilterBox::MatchesText() const {
  auto *label = qobject_cast<QLabel *>(m_matches.data());
  return label == nullptr ? std::string() : ToCp936(label->text());
}

// Connects to the present edit, so it belongs after Create. Each call adds a handler and leaves
// the earlier ones connected.
void FilterBox::SetChangedHandler(std::function<void(const std::string &)> handler) {
  auto *edit = qobject_cast<QLineEdit *>(widget());
  if (edit == nullptr)
    return;
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [handler = std::move(handler)](const QString &text) {
                     if (handler)
                       handler(text.toStdString());
                   });
}

void FilterBox::ShowAndFocus() {
  if (widget() == nullptr)
    return;
  widget()->show();
  widget()->raise();
  widget()->setFocus();
}

// The clearing is done by FilterEdit::hideEvent.
void FilterBox::ClearAndHide() {
  if (widget() != nullptr)
    widget()->hide();
}

bool FilterBox::IsShown() const { return widget() != nullptr && widget()->isVisible(); }

void StatusLine::Create(WindowHost &host, int x, int y, int width, int height) {
  auto *parent = host.widget();
  if (parent == nullptr)
    return;
  Destroy();
  auto *line = new QWidget(parent);
  line->setGeometry(x, y, width, height);
  line->setAutoFillBackground(true);
  auto *row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto *label = new QLabel(line);
  // SetTexts, SetAction and the two getters find label and button by these object names, as no
  // pointers to them are kept.
  label->setObjectName(QStringLiteral("StatusText"));
  label->setTextFormat(Qt::PlainText);
  label->setIndent(6);
  // A long line gives way before the action beside it does.
  label->setMinimumWidth(1);
  row->addWidget(label);
  auto *action = new QPushButton(line);
  action->setObjectName(QStringLiteral("StatusAction"));
  action->setFlat(true);
  action->setCursor(Qt::PointingHandCursor);
  action->setFocusPolicy(Qt::TabFocus);
  // Reads as a link of the line, in the palette's link colour.
  action->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 4px; "
                                       "color: palette(link); text-decoration: underline; }"));
  action->hide();
  row->addWidget(action);
  // Takes up the spare width, so the action stands right after the text and not at the far edge.
  row->addStretch(1);
  Adopt(line);
}

void StatusLine::SetTexts(std::string_view text, std::string_view notice) {
  QWidget *line = widget();
  auto *label = line != nullptr ? line->findChild<QLabel *>(QStringLiteral("StatusText")) : nullptr;
  if (label == nullptr)
    return;
  QString shown = FromCp936(text);
  if (!notice.empty())
    shown += QStringLiteral(" · ") + FromCp936(notice);
  label->setText(shown);
  // A line longer than the window is cut: its tooltip holds it whole.
  label->setToolTip(shown);
  // Assistive technologies read the line as one control.
  line->setAccessibleName(shown);
}

void StatusLine::SetAction(std::string_view text, std::function<void()> action) {
  QWidget *line = widget();
  auto *button =
      line != nullptr ? line->findChild<QPushButton *>(QStringLiteral("StatusAction")) : nullptr;
  if (button == nullptr)
    return;
  // Drops the previous action's connection; without this, a click would run the old and the new
  // one.
  button->disconnect();
  if (text.empty() || !action) {
    button->hide();
    return;
  }
  button->setText(FromCp936(text));
  // Queued: the action may change this line, the button included.
  QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action), button] {
    // With the button as context, a queued action is discarded if the button is deleted before it
    // runs.
    QMetaObject::invokeMethod(button, action, Qt::QueuedConnection);
  });
  button->show();
}

std::string StatusLine::Text() const {
  QWidget *line = widget();
  auto *label = line != nullptr ? line->findChild<QLabel *>(QStringLiteral("StatusText")) : nullptr;
  return label == nullptr ? std::string() : ToCp936(label->text());
}

std::string StatusLine::ActionText() const {
  QWidget *line = widget();
  auto *button =
      line != nullptr ? line->findChild<QPushButton *>(QStringLiteral("StatusAction")) : nullptr;
  // isHidden looks at the button's own state, so the text is still returned while the window
  // itself is not on screen.
  return button == nullptr || button->isHidden() ? std::string() : ToCp936(button->text());
}

} // namespace vexmoor::pack
