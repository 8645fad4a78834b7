/*
 * Builds a modal form row by row and reads its values back. Each Add method takes a grid row from
 * NewRow, puts the label in column 0, the input in column 1 and a hidden note in column 2, and
 * registers the input through Add. The number it returns is the input's index in m_fields, which
 * the caller passes to Lock, SetNote and the reading methods. Labels and other shown texts arrive
 * in CP936, while object names and file paths are UTF-8.
 */
#include "pack/form_dialog.h"

#include "platform/codepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vexmoor::pack {

namespace {

QString Text(const std::string &cp936) { return QString::fromStdString(Cp936ToUtf8(cp936)); }
// The length is passed along because a string_view need not end in a null character.
QString Name(std::string_view name) {
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

FormDialog::FormDialog(const std::string &title, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormDialog"));
  // A form, not a document: a close button and nothing to minimize or maximize.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(Text(title));
  setModal(true);
  auto *layout = new QVBoxLayout(this);
  m_grid = new QGridLayout;
  // The input column takes the spare width.
  m_grid->setColumnStretch(1, 1);
  m_grid->setHorizontalSpacing(12);
  layout->addLayout(m_grid);
  // Spare height gathers below the rows; SetButtons appends after this stretch, so the buttons end
  // up at the bottom.
  layout->addStretch(1);
}

// Returns the row just filled and moves m_rows on to the next one.
int FormDialog::NewRow(const std::string &label) {
  auto *text = new QLabel(Text(label), this);
  m_grid->addWidget(text, m_rows, 0, Qt::AlignLeft | Qt::AlignVCenter);
  return m_rows++;
}

// Registers an input and makes its note, but places neither: the caller puts both in the grid.
// Entries are only appended, so the returned index stays valid.
int FormDialog::Add(QWidget *widget, std::string_view name, int row) {
  widget->setObjectName(Name(name));
  auto *note = new QLabel(this);
  note->setObjectName(Name(name) + QStringLiteral("Note"));
  note->setEnabled(false); // drawn as a quieter text
  note->setWordWrap(true);
  note->hide();
  m_fields.push_back({widget, note, row});
  return int(m_fields.size()) - 1;
}

int FormDialog::AddNumber(std::string_view name, const std::string &label, int low, int high,
                          int value, const std::string &suffix) {
  const int row = NewRow(label);
  auto *box = new QSpinBox(this);
  // The range has to come before the value: a new spin box spans 0 to 99, so 250 would be cut to
  // 99 if it were set first.
  box->setRange(low, high);
  box->setValue(value);
  box->setSuffix(Text(suffix));
  box->setAccelerated(true);
  m_grid->addWidget(box, row, 1, Qt::AlignLeft);
  const int field = Add(box, name, row);
  // The last entry is the one Add has just made.
  m_grid->addWidget(m_fields.back().note, row, 2);
  return field;
}

int FormDialog::AddCheck(std::string_view name, const std::string &label, const std::string &text,
                         bool checked) {
  const int row = NewRow(label);
  auto *box = new QCheckBox(Text(text), this);
  box->setChecked(checked);
  m_grid->addWidget(box, row, 1);
  const int field = Add(box, name, row);
  m_grid->addWidget(m_fields.back().note, row, 2);
  return field;
}

// Puts several checkboxes in one row, each a field of its own. With the name "day" and three texts
// they are day1, day2 and day3; if the first is field 4, the others are 5 and 6, and 4 is
// returned. At least one text is needed, since the row takes its note from the first box.
int FormDialog::AddChecks(std::string_view name, const std::string &label,
                          const std::vector<std::string> &texts, const std::vector<bool> &checked) {
  const int row = NewRow(label);
  auto *line = new QWidget(this);
  auto *layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  int first = -1;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto *box = new QCheckBox(Text(texts[i]), line);
    // Boxes beyond the end of `checked` start unchecked.
    box->setChecked(i < checked.size() && checked[i]);
    layout->addWidget(box);
    const int field = Add(box, std::string(name) + std::to_string(i + 1), row);
    if (first < 0)
      first = field;
  }
  layout->addStretch(1);
  m_grid->addWidget(line, row, 1);
  // Only the first box's note is in the grid, so a note for the row goes through the returned
  // field.
  m_grid->addWidget(m_fields[std::size_t(first)].note, row, 2);
  return first;
}

int FormDialog::AddChoice(std::string_view name, const std::string &label,
                          const std::vector<std::string> &choices, int current) {
  const int row = NewRow(label);
  auto *box = new QComboBox(this);
  for (const std::string &choice : choices)
    box->addItem(Text(choice));
  // Set after the items are in, as an empty box has no index to select; -1 leaves nothing
  // selected.
  box->setCurrentIndex(current);
  m_grid->addWidget(box, row, 1, Qt::AlignLeft);
  const int field = Add(box, name, row);
  m_grid->addWidget(m_fields.back().note, row, 2);
  return field;
}

// The line edit is the field. The browse button is not registered; Lock finds it by its name, the
// field's name plus "Browse", so the two must stay in step.
int FormDialog::AddFile(std::string_view name, const std::string &label, const std::string &path,
                        const std::string &browse, const std::string &pickTitle) {
  const int row = NewRow(label);
  auto *line = new QWidget(this);
  auto *layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *edit = new QLineEdit(QString::fromStdString(path), line);
  edit->setMinimumWidth(260);
  auto *button = new QPushButton(Text(browse), line);
  button->setObjectName(Name(name) + QStringLiteral("Browse"));
  layout->addWidget(edit, 1);
  layout->addWidget(button);
  m_grid->addWidget(line, row, 1);
  const int field = Add(edit, name, row);
  m_grid->addWidget(m_fields.back().note, row, 2);
  const QString title = Text(pickTitle);
  connect(button, &QPushButton::clicked, this, [this, edit, title] {
    // Starts from the path now in the box, typed or chosen; cancelling gives an empty string and
    // keeps that path.
    const QString chosen = QFileDialog::getOpenFileName(this, title, edit->text());
    if (!chosen.isEmpty())
      edit->setText(chosen);
  });
  return field;
}

// Call once, since every call adds another set of buttons.
void FormDialog::SetButtons(const std::string &accept, const std::string &reject) {
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *ok = buttons->addButton(Text(accept), QDialogButtonBox::AcceptRole);
  QPushButton *cancel = buttons->addButton(Text(reject), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("FormAccept"));
  cancel->setObjectName(QStringLiteral("FormReject"));
  // Enter in a line edit or spin box then accepts the form.
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The cast relies on the constructor having installed a QVBoxLayout.
  static_cast<QVBoxLayout *>(layout())->addWidget(buttons);
}

// The field must be an index that an Add method returned; unlike in the reading methods, it is not
// checked.
void FormDialog::Lock(int field, const std::string &note) {
  Row &locked = m_fields[std::size_t(field)];
  // A row of checkboxes goes as one.
  for (Row &row : m_fields)
    if (row.row == locked.row)
      row.widget->setEnabled(false);
  if (auto *edit = qobject_cast<QLineEdit *>(locked.widget))
    if (QWidget *browse = findChild<QWidget *>(edit->objectName() + QStringLiteral("Browse")))
      browse->setEnabled(false);
  SetNote(field, note);
}

void FormDialog::SetNote(int field, const std::string &note) {
  QLabel *label = m_fields[std::size_t(field)].note;
  label->setText(Text(note));
  // An empty text hides the note again.
  label->setVisible(!note.empty());
}

// Reads the widget's effective state, so it is also true while the whole dialog is disabled.
bool FormDialog::Locked(int field) const {
  return !m_fields[std::size_t(field)].widget->isEnabled();
}

// A field of another kind, or no field at all, reads as 0, the same as a real 0.
int FormDialog::Number(int field) const {
  const auto *box = qobject_cast<const QSpinBox *>(Field(field));
  return box != nullptr ? box->value() : 0;
}

bool FormDialog::Checked(int field) const {
  const auto *box = qobject_cast<const QCheckBox *>(Field(field));
  return box != nullptr && box->isChecked();
}

int FormDialog::Choice(int field) const {
  const auto *box = qobject_cast<const QComboBox *>(Field(field));
  return box != nullptr ? box->currentIndex() : -1;
}

// Spaces around the path are dropped, so a box with only blanks counts as empty.
std::string FormDialog::Path(int field) const {
  const auto *edit = qobject_cast<const QLineEdit *>(Field(field));
  return edit != nullptr ? edit->text().trimmed().toStdString() : std::string();
}

// Gives null for an index out of range, which the casts in the reading methods turn into their
// fallback values.
QWidget *FormDialog::Field(int field) const {
  return field >= 0 && field < int(m_fields.size()) ? m_fields[std::size_t(field)].widget : nullptr;
}

} // namespace vexmoor::pack
