#pragma once

// A modal dialog of labelled fields, one a row: a number, a checkbox, a row
// of checkboxes, a choice, a file. Knows nothing of what the fields mean.
// Texts are code page 936, paths UTF-8. A field may be locked: disabled, with
// a note beside it that says why.

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

class QGridLayout;
class QLabel;

namespace vexmoor::pack {

class FormDialog final : public QDialog {
  Q_OBJECT

public:
  /// An empty dialog named "FormDialog" with `title`, over `parent` (none: the screen).
  explicit FormDialog(const std::string &title, QWidget *parent = nullptr);
  Q_DISABLE_COPY_MOVE(FormDialog)

  /// A spin box of whole numbers from `low` to `high`; returns the field's index.
  int AddNumber(std::string_view name, const std::string &label, int low, int high, int value,
                const std::string &suffix = {});
  /// A checkbox with its own text beside the row's label.
  int AddCheck(std::string_view name, const std::string &label, const std::string &text,
               bool checked);
  /// A row of checkboxes named name1, name2, ...; returns the first one's
  /// index, the others follow it.
  int AddChecks(std::string_view name, const std::string &label,
                const std::vector<std::string> &texts, const std::vector<bool> &checked);
  /// A drop-down list of `choices`, `current` chosen.
  int AddChoice(std::string_view name, const std::string &label,
                const std::vector<std::string> &choices, int current);
  /// A path with a button that opens a file dialog titled `pickTitle`.
  int AddFile(std::string_view name, const std::string &label, const std::string &path,
              const std::string &browse, const std::string &pickTitle);
  /// The two buttons at the bottom ("FormAccept", "FormReject").
  void SetButtons(const std::string &accept, const std::string &reject);

  /// Disables the field (its row, for a row of checkboxes) and puts `note` beside it.
  void Lock(int field, const std::string &note);
  /// A note beside the field, which stays usable (empty: none).
  void SetNote(int field, const std::string &note);
  bool Locked(int field) const;

  int Number(int field) const;
  bool Checked(int field) const;
  int Choice(int field) const;
  std::string Path(int field) const; ///< UTF-8

  /// The field's widget (for tests and for wiring).
  QWidget *Field(int field) const;

private:
  struct Row {
    QWidget *widget = nullptr;
    QLabel *note = nullptr;
    int row = 0;
  };
  int Add(QWidget *widget, std::string_view name, int row);
  int NewRow(const std::string &label);

  QGridLayout *m_grid = nullptr;
  std::vector<Row> m_fields;
  int m_rows = 0;
};

} // namespace vexmoor::pack
