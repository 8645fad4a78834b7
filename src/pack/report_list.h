#pragma once

#include "pack/controls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::pack {

class ReportModel;
class ReportView;

/// A text made only when someone reads it: a tooltip is rarely opened, so
/// rows refreshed every minute do not write theirs out each time.
class LaterText {
public:
  virtual ~LaterText() = default;
  /// The text, made now.
  virtual std::string Text() const = 0;
};

/// What the view draws beside a cell; never part of the cell's text.
struct CellNote {
  std::string text;    ///< CP936; drawn after the cell's text, smaller and lighter; empty: none
  int tone = 0;        ///< 0 neutral, > 0 a rise, < 0 a drop: colours the note
  std::string toolTip; ///< CP936, may hold line breaks; empty: none
  /// The tooltip, made when read, while `toolTip` is empty (in its code page).
  std::shared_ptr<const LaterText> laterToolTip;
  std::optional<std::int64_t> amount; ///< the change the note tells of, for sorting by it
  /// A second change its tooltip tells of (such as a day's), for sorting by it too.
  std::optional<std::int64_t> otherAmount;
  std::string shortText; ///< drawn instead of `text` when that does not fit; empty: `text`
  /// Drawn alone, the cell's text cut to make room, when neither form fits; empty: none.
  std::string mark;
  bool operator==(const CellNote &) const = default;
  /// `toolTip`, else what `laterToolTip` makes; empty when neither is set.
  std::string ToolTipText() const {
    return toolTip.empty() && laterToolTip ? laterToolTip->Text() : toolTip;
  }
};

/// Rows kept elsewhere, for a report list to show. Rows and columns count
/// from 1; every text is UTF-8 and drawn as it is.
class ReportData {
public:
  virtual ~ReportData() = default;
  virtual int RowCount() const = 0;
  virtual std::string ShownText(int row, int column) const = 0;
  virtual CellNote Note(int row, int column) const = 0; ///< texts UTF-8
  /// The note as drawn (its texts and tone): its tooltip need not be made.
  virtual CellNote DrawnNote(int row, int column) const { return Note(row, column); }
  /// The whole tooltip of a cell; empty: none.
  virtual std::string ToolTip(int row, int column) const = 0;
  virtual bool Dimmed(int row) const = 0;
  /// Figures read best right-aligned.
  virtual bool RightAligned(int column) const {
    (void)column;
    return false;
  }
};

/// What a row is sorted by in one way of sorting a column: missing keys go
/// last whichever the direction; a key with a text compares by its text (as
/// the locale orders it), else by its number; ties keep the list's order.
struct SortKey {
  bool missing = false;
  double number = 0;
  std::string text; ///< UTF-8
};

/// How the view is sorted: column 0 is the list's own order; `way` counts
/// the column's ways of sorting from 0 (AddSortWay).
struct SortOrder {
  int column = 0;
  int way = 0;
  bool descending = false;
  bool operator==(const SortOrder &) const = default;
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

  /// Removes the row; repaints when it was in view. Afterwards no row is
  /// selected (a row removed above the selected one keeps the selection on
  /// the same row).
  void DeleteRow(int row);

  /// Adds a way of sorting by `column` (from 1): the first a column gets is
  /// what a click on its header sorts by, all are named by `label` (UTF-8)
  /// in the header's menu. `key` reads a row (numbered as RowCount counts).
  /// Returns the way's number in the column, from 0. While the view is
  /// sorted this way, the header shows `headerText` (UTF-8; empty: the
  /// column's title) and its tooltip the label.
  int AddSortWay(int column, std::string label, std::function<SortKey(int row)> key,
                 std::string headerText = {});
  /// What the column's header shows now (UTF-8): its title, or the header
  /// text of the way the view is sorted by.
  std::string HeaderText(int column) const;
  /// The header's tooltip: the label of the way the view is sorted by, when
  /// by this column; else empty.
  std::string HeaderToolTip(int column) const;
  /// The labels of the column's ways of sorting, in the order added.
  std::vector<std::string> SortWayLabels(int column) const;
  /// Sorts the view (never the rows themselves); shown at once.
  void SortBy(SortOrder order);
  SortOrder CurrentSort() const { return m_sort; }
  /// A click on the column's header: ascending by its first way, then
  /// descending, then the list's own order again.
  void ClickHeader(int column);
  /// Shows only the rows `keep` says yes to (empty: all); shown at once. A
  /// selected row that is hidden is selected no more until the filter shows
  /// it again (unless another row was selected meanwhile).
  void SetFilter(std::function<bool(int row)> keep);

  /// The view's rows, top to bottom, as row numbers (what is published).
  const std::vector<int> &ViewOrder() const { return m_order; }
  /// The row shown at view place `place` (from 0), 0 when none; and back,
  /// -1 when the row is not shown. Every mapping goes through these two.
  int RowAtPlace(int place) const;
  int PlaceOfRow(int row) const;

  /// Called with the screen point when the header's menu is asked for
  /// over a column (from 1).
  void SetHeaderMenuHandler(std::function<void(int column, int screenX, int screenY)> handler) {
    m_headerMenu = std::move(handler);
  }
  /// Keys the table does not take itself (it takes the arrows, Page Up and
  /// Down, Home and End): a Qt key and modifiers; true when handled.
  void SetKeyHandler(std::function<bool(int key, int modifiers)> handler) {
    m_keyHandler = std::move(handler);
  }
  /// Moves the selection `by` rows in the view (clamped), as an arrow key does.
  void MoveSelection(int by);

  /// The column widths as the view has them now (the pack's widths without one).
  std::vector<int> ColumnWidths() const;
  void SetColumnWidths(const std::vector<int> &widths);
  /// The column that takes the width the table gains or loses; 0: none.
  void SetStretchColumn(int column);
  /// Sets the column (not the stretched one) to the width its title and its
  /// widest text need, at most `most`; `fixed`: people cannot drag it. The
  /// width set, 0 without a view.
  int FitColumn(int column, int most, bool fixed);

  /// A row's data changed: repaints it (no re-sorting until Redraw).
  void RowChanged(int row);
  /// A row was put in at `row` (the rows from there moved down): shown at
  /// once, in its place.
  void RowInserted(int row);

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
  CellNote ShownNote(int row, int column) const; // as drawn: no tooltip
  std::string ShownToolTip(int row, int column) const;
  bool ShownDimmed(int row) const;

  std::vector<Row> m_rows;
  struct SortWay {
    std::string label;
    std::function<SortKey(int)> key;
    std::string headerText;
  };
  std::vector<std::vector<SortWay>> m_sortWays; // by column - 1
  SortOrder m_sort;
  std::function<bool(int)> m_filter;
  std::vector<int> m_order;           // rows shown, top to bottom, as last published
  std::uint64_t m_orderVersion = 0;   // moves on with every change of m_order
  mutable std::vector<int> m_placeOf; // by row: its place in m_order, -1 none
  mutable std::uint64_t m_placesMadeFor = ~std::uint64_t(0);
  std::vector<int> ComputeOrder() const;
  void Publish();        // m_order from the rows, sort and filter; the view follows
  void ShowSelection();  // the highlight on m_selected's place, or none
  void Removed(int row); // m_order and the selection after a row went
  std::function<void(int, int, int)> m_headerMenu;
  std::function<bool(int, int)> m_keyHandler;
  int m_stretch = 0;
  int m_selected = 0;
  int m_hiddenSelected = 0;    // the selected row while the filter hides it
  std::vector<int> m_extended; // every selected row once more than one is; else empty
  void ShowExtended();
  int m_repaints = 0;
  ReportView *m_view = nullptr; // cleared by the view's destructor
  std::function<void(int, int, int)> m_rightClick;
  const ReportData *m_data = nullptr;
};

} // namespace vexmoor::pack
