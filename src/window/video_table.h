#pragma once

// VideoTable: the design's eight-column report list, as a view of the watch
// list's model. Its operations keep the design's names and numbering (rows
// and columns from 1); GetCellText gives the design's code-page-936 text made
// from the model, while the view draws the model's UTF-8 texts whole.

#include "pack/report_list.h"
#include "video/video_list.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexmoor {

/// The table's columns, from 1.
enum VideoColumn : int {
  kTitleColumn = 1,
  kAvColumn,
  kPlaysColumn,
  kDanmakuColumn,
  kCommentsColumn,
  kFavouritesColumn,
  kCoinsColumn,
  kUploaderColumn,
};
inline constexpr int kVideoColumns = 8;
/// The column of a figure (0 plays ... 4 coins).
constexpr int FigureColumn(int figure) { return kPlaysColumn + figure; }

/// The notes of a row's figure cells (plays to coins) as one value, made once
/// and shared: the worker makes them, the table keeps them, and a copy costs
/// a count. Their later tooltips live in the same value.
struct FigureNoteSet {
  std::array<pack::CellNote, kTableFigures> notes;            ///< without `laterToolTip`
  std::array<const pack::LaterText *, kTableFigures> later{}; ///< within the value; null: none
};
using FigureNotes = std::shared_ptr<const FigureNoteSet>;

/// The note of figure `figure` (0 plays ... 4 coins) with its later tooltip,
/// which keeps `set` alive; a default note when `set` is null.
pack::CellNote FigureNote(const FigureNotes &set, int figure);

class VideoTableControl final : public pack::ReportData, public VideoListObserver {
public:
  VideoTableControl();
  ~VideoTableControl() override;
  VideoTableControl(const VideoTableControl &) = delete;
  VideoTableControl &operator=(const VideoTableControl &) = delete;

  /// Shows `list` (null: none, an empty table). The list outlives the table's use of it.
  void Attach(VideoList *list);
  VideoList *list() const { return m_model; }

  void Create(pack::WindowHost &host, int x, int y, int width, int height);
  void Destroy();
  void SetName(const char *name);
  QWidget *widget() const { return m_list.widget(); }
  pack::Handle handle() const { return m_list.handle(); }

  void AddColumn(std::string_view title, int width);
  int ColumnCount() const { return m_list.ColumnCount(); }
  std::string ColumnTitle(int column) const { return m_list.ColumnTitle(column); }
  int ColumnWidth(int column) const { return m_list.ColumnWidth(column); }

  /// Appends a row with an empty entry; the new row's number. Does not repaint.
  int AppendRow();
  /// Column 2 sets the row's entry; the others its title, figures, uploader.
  void SetCellText(int row, int column, std::string_view text);
  /// The design's text of a cell (code page 936): column 2 is the entry, or
  /// "无效AV号" while the site does not know the video.
  std::string GetCellText(int row, int column) const;
  int RowCount() const;
  int SelectedRow() const { return m_list.SelectedRow(); }
  void SelectRow(int row) { m_list.SelectRow(row); }
  /// Every selected row, ascending (Ctrl/Shift-presses select several).
  std::vector<int> SelectedRows() const { return m_list.SelectedRows(); }
  void ExtendSelection(int row, bool range) { m_list.ExtendSelection(row, range); }
  /// Removes the row from the model; the highlight goes, the number stays.
  void DeleteRow(int row);
  /// Repaints the table; the AV column then fits its longest number (people
  /// cannot narrow it), and once the first names are in, unless widths were
  /// given, the uploader's column fits them (up to the design's width).
  void Redraw();
  int RepaintCount() const { return m_list.RepaintCount(); }
  void SetRightClickHandler(std::function<void(int row, int screenX, int screenY)> handler) {
    m_list.SetRightClickHandler(std::move(handler));
  }

  /// A note beside a cell (texts UTF-8), kept with its row. Does not repaint.
  void SetCellNote(int row, int column, pack::CellNote note);
  /// Sets the notes of the row's figure cells at once, in place of any set
  /// before (null: none). Does not repaint.
  void SetFigureNotes(int row, FigureNotes notes);
  /// The note, its texts in code page 936.
  pack::CellNote GetCellNote(int row, int column) const;
  /// Whether the row shows a failed refresh (greyed).
  bool IsRowDimmed(int row) const;
  /// The cell's tooltip in code page 936 (the view shows it in UTF-8).
  std::string CellToolTip(int row, int column) const;

  /// The view's order and filter (never the model's order): every command
  /// reads SelectedRow, a row of the model, whatever the view shows.
  void SortBy(pack::SortOrder order) { m_list.SortBy(order); }
  pack::SortOrder CurrentSort() const { return m_list.CurrentSort(); }
  void ClickHeader(int column) { m_list.ClickHeader(column); }
  /// A way of sorting a column besides its own (see pack::ReportList::AddSortWay).
  int AddSortWay(int column, std::string labelUtf8, std::function<pack::SortKey(int row)> key) {
    return m_list.AddSortWay(column, std::move(labelUtf8), std::move(key));
  }
  std::vector<std::string> SortWayLabels(int column) const { return m_list.SortWayLabels(column); }
  /// Shows the rows whose title, uploader or AV number holds `text` (UTF-8,
  /// any case); empty: every row.
  void SetFilterText(const std::string &text);
  const std::vector<int> &ViewOrder() const { return m_list.ViewOrder(); }
  void MoveSelection(int by) { m_list.MoveSelection(by); }
  void SetKeyHandler(std::function<bool(int key, int modifiers)> handler) {
    m_list.SetKeyHandler(std::move(handler));
  }
  /// Figures as 万/亿 instead of grouped digits (display only).
  void SetWanYi(bool on);
  bool WanYi() const { return m_wanYi; }
  std::vector<int> ColumnWidths() const { return m_list.ColumnWidths(); }
  void SetColumnWidths(const std::vector<int> &widths) {
    m_list.SetColumnWidths(widths);
    m_widthsGiven = true;
  }
  /// The selected row as tab-separated text (UTF-8), the design's cell
  /// texts; empty without a selection.
  std::string SelectedRowText() const;
  pack::ReportList &reportList() { return m_list; }

  /// Forgets the columns, the notes and the selection (tests build the table
  /// again); destroys the view first.
  void Clear();

  // pack::ReportData
  std::string ShownText(int row, int column) const override;
  pack::CellNote Note(int row, int column) const override;
  pack::CellNote DrawnNote(int row, int column) const override;
  std::string ToolTip(int row, int column) const override;
  bool Dimmed(int row) const override;
  bool RightAligned(int column) const override;

  // VideoListObserver
  void RowInserted(int index) override;
  void RowRemoved(int index) override;
  void RowChanged(int index) override;

private:
  const VideoRow *RowAt(int row) const;
  void AddOwnSortWays(int column);
  void OnHeaderMenu(int column, int screenX, int screenY);
  pack::ReportList m_list;
  VideoList *m_model = nullptr;
  bool m_wanYi = false;
  bool m_widthsGiven = false; // kept widths, or the uploader's fitted once
  // A row's notes: its figures' as they were shown (while set, those cells'
  // own notes are empty), the other cells' one by one.
  struct KeptNotes {
    std::array<pack::CellNote, kVideoColumns> own;
    FigureNotes figures;
    pack::CellNote At(int column) const;
  };
  std::unordered_map<std::uint64_t, KeptNotes> m_notes;
};

/// The order a choice in a header's menu gives: the way chosen, growth
/// (`fastestFirst`) descending and the others ascending; the way the view is
/// sorted by already, turned round.
pack::SortOrder OrderChosen(const pack::SortOrder &now, int column, int way, bool fastestFirst);

/// A figure as the table shows it: its value in decimal, else the site's text.
std::string FigureText(const Figure &figure);

/// What a cell of the row shows, in UTF-8: the title and uploader whole,
/// the entry (or "无效AV号"), the figures.
std::string CellText(const VideoRow &row, int column);

} // namespace vexmoor
