#pragma once

#include "pack/controls.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::pack {

class ReportModel;
class ReportView;

/// What the view draws beside a cell; never part of the cell's text.
struct CellNote {
  std::string text;    ///< CP936; drawn after the cell's text, smaller and lighter; empty: none
  int tone = 0;        ///< 0 neutral, > 0 a rise, < 0 a drop: colours the note
  std::string toolTip; ///< CP936, may hold line breaks; empty: none
  bool operator==(const CellNote &) const = default;
};

/// Rows kept elsewhere, for a report list to show. Rows and columns count
/// from 1; every text is UTF-8 and drawn as it is.
class ReportData {
public:
  virtual ~ReportData() = default;
  virtual int RowCount() const = 0;
  virtual std::string ShownText(int row, int column) const = 0;
  virtual CellNote Note(int row, int column) const = 0; ///< texts UTF-8
  /// The whole tooltip of a cell; empty: none.
  virtual std::string ToolTip(int row, int column) const = 0;
  virtual bool Dimmed(int row) const = 0;
};

/// A report list whose cells are kept here in plain C++ (code page 936), or
/// that shows rows kept elsewhere (SetData); the Qt view only draws them. Works without a widget
/// too (nothing is drawn then). Rows and columns count from 1; out-of-range reads give the empty
/// text and out-of-range writes do nothing.
class ReportList final : public Control {
public:
  ReportList() = default;
  ~ReportList() override;

  /// Report view with a header, rows selected one or several at a time, no grid lines unless asked.
  /// The pack's default font (12 px) and colours; cells on one line, cut with
  /// an ellipsis when longer than their column.
  void Create(WindowHost &host, int x, int y, int width, int height, bool gridLines = false);

  /// Shows `data`'s rows instead of the list's own cells (null: its own).
  /// The cell operations below then act on the own cells only; RowCount,
  /// the selection, Redraw and the view follow `data`. Call before Create.
  void SetData(const ReportData *data) { m_data = data; }

  /// `data`'s row has gone (its rows below moved up): what DeleteRow does
  /// to the view, the highlight and the repaint count.
  void RowRemoved(int row);

  /// Appends a column at the right; existing rows get an empty cell.
  void AddColumn(std::string_view title, int width);
  int AppendRow(); ///< the new row's number (= RowCount); does not repaint
  void SetCellText(int row, int column, std::string_view text); ///< does not repaint
  std::string GetCellText(int row, int column) const;
  int RowCount() const;
  /// A text kept with a row but not shown; it moves with the row. None for a
  /// new row and out of range; writes out of range do nothing.
  void SetRowData(int row, std::optional<std::string> data);
  std::optional<std::string> RowData(int row) const;
  int ColumnCount() const;
  std::string ColumnTitle(int column) const;
  int ColumnWidth(int column) const;

  /// The selected row number: 0 until a row is pressed; a left or right press
  /// on a row selects it; a press on no row changes nothing; DeleteRow keeps it.
  int SelectedRow() const;

  /// Selects and highlights the row as a press on it does; ignored when the
  /// row does not exist. Also a seam for tests that run without a display.
  void SelectRow(int row);

  /// Every selected row, ascending: a Ctrl-press adds a row to the selection
  /// (or takes it out), a Shift-press selects the rows from the selected one
  /// to the pressed one; a plain press selects one row again. Empty when none.
  std::vector<int> SelectedRows() const;
  /// What a Ctrl-press (range false) or a Shift-press (range true) on `row`
  /// does; SelectedRow becomes `row` unless a Ctrl-press took it out.
  void ExtendSelection(int row, bool range);

  /// Called with the row and the screen point when the context menu is asked
  /// for on a row (a right press selects the row first); none by default.
  void SetRightClickHandler(std::function<void(int row, int screenX, int screenY)> handler) {
    m_rightClick = std::move(handler);
  }

  /// Removes the row; repaints when it was in view. Keeps SelectedRow.
  void DeleteRow(int row);

  /// Sets or clears (a default CellNote) a cell's note; out of range: nothing.
  /// Notes travel with their row and are dropped with it. Does not repaint.
  void SetCellNote(int row, int column, CellNote note);
  CellNote GetCellNote(int row, int column) const; ///< a default CellNote when none or out of range

  /// Greys the row's texts and puts `why` (CP936) first in every tooltip of the
  /// row; dimmed false clears both. Out of range: nothing. Does not repaint.
  void SetRowDimmed(int row, bool dimmed, std::string_view why = {});
  bool IsRowDimmed(int row) const;

  /// The tooltip shown for a cell: the row's reason and the cell note's
  /// tooltip, a line break between them; empty when neither is set.
  std::string CellToolTip(int row, int column) const;

  /// Repaints the whole table, showing every row appended and cell written since.
  void Redraw();

  /// How many repaints Redraw and DeleteRow have asked for.
  int RepaintCount() const { return m_repaints; }

  /// Forgets every column, row, the selection and the repaint count, so that a
  /// table whose window has gone can be built again (tests run the program
  /// more than once in one process). Destroys the view first.
  void Clear();

private:
  friend class ReportModel;
  friend class ReportView;
  struct Column {
    std::string title;
    int width = 0;
  };
  const std::string &CellRef(int row, int column) const; ///< a shared empty text when out of range
  void DetachView(ReportView *view);

  std::vector<Column> m_columns;
  struct Row {
    std::vector<std::string> cells;
    std::vector<CellNote> notes; // empty until a note is set, then one a column
    bool dimmed = false;
    std::string why;
    std::optional<std::string> data;
  };
  const Row *RowAt(int row) const; ///< nullptr when out of range
  void RemoveFromView(int row, const std::function<void()> &erase);
  // What the view draws, from the own cells or from m_data.
  std::string ShownUtf8(int row, int column) const;
  CellNote ShownNote(int row, int column) const;
  std::string ShownToolTip(int row, int column) const;
  bool ShownDimmed(int row) const;

  std::vector<Row> m_rows;
  int m_selected = 0;
  std::vector<int> m_extended; // every selected row once more than one is; else empty
  void ShowExtended();
  int m_repaints = 0;
  ReportView *m_view = nullptr; // cleared by the view's destructor
  std::function<void(int, int, int)> m_rightClick;
  const ReportData *m_data = nullptr;
};

} // namespace vexmoor::pack
