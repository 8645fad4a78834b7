/*
 * Keeps a table's rows, selection and shown order in plain members and has a Qt view follow them.
 * Cell, note and dimming writes only change m_rows; Publish then computes a new order, compares it
 * with m_order and tells the model the smallest change that fits. m_order maps view places (from
 * 0) to row numbers (from 1), and PlaceOfRow maps back through a table rebuilt whenever
 * m_orderVersion has moved, so code that changes m_order must also advance the version. The
 * selection is held as row numbers, which is why inserting or removing a row renumbers it. When
 * m_data is set, the row count and what is drawn come from there.
 */
#include "pack/report_list.h"

#include "pack/host_widget.h"
#include "pack/report_view.h"
#include "pack/widget_support.h"
#include "pack/window_host.h"
#include "platform/codepage.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>

namespace vexmoor::pack {

ReportList::~ReportList() {
  // The view reads the cells: it goes first.
  Destroy();
}

void ReportList::Create(WindowHost &host, int x, int y, int width, int height, bool gridLines) {
  auto *hostWidget = static_cast<HostWidget *>(host.widget());
  if (hostWidget == nullptr)
    return;
  // A second Create replaces the earlier view instead of adding another.
  Destroy();
  auto *view = new ReportView(*this, hostWidget);
  view->router.ref = {hostWidget, handle(), kKindReportList};
  view->setShowGrid(gridLines);
  // Texts come as people write them: emoji in colour, and the rarer Han
  // characters beyond the first plane, after the pack's font.
  QFont font = MakeFont({});
  font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji"), QStringLiteral("HanaMinA"),
                    QStringLiteral("HanaMinB")});
  view->setFont(font);
  // The row height is taken from the view's font metrics, so the font has to be set before this.
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
  view->setGeometry(x, y, width, height);
  m_view = view;
  // The header needs its sections before widths or a resize mode can be set on them.
  view->reportModel()->PublishColumns();
  for (int c = 0; c < ColumnCount(); ++c)
    view->setColumnWidth(c, m_columns[std::size_t(c)].width);
  if (m_stretch >= 1 && m_stretch <= ColumnCount())
    view->horizontalHeader()->setSectionResizeMode(m_stretch - 1, QHeaderView::Stretch);
  Adopt(view);
  // Starting from an empty order makes Publish report all shown rows to the new view as one
  // insert.
  m_order.clear();
  ++m_orderVersion;
  Publish();
}

void ReportList::DetachView(ReportView *view) {
  // The comparison keeps a view that is no longer the current one from clearing the pointer to its
  // successor.
  if (m_view == view)
    m_view = nullptr;
}

void ReportList::AddColumn(std::string_view title, int width) {
  m_columns.push_back({std::string(title), width});
  m_sortWays.resize(m_columns.size());
  // Each row keeps one cell per column, and its notes are either empty or one per column; both are
  // extended here to hold that rule.
  for (auto &row : m_rows) {
    row.cells.emplace_back();
    if (!row.notes.empty())
      row.notes.emplace_back();
  }
  if (m_view != nullptr) {
    m_view->reportModel()->PublishColumns();
    m_view->setColumnWidth(ColumnCount() - 1, width);
  }
}

int ReportList::AppendRow() {
  m_rows.push_back({std::vector<std::string>(m_columns.size()), {}, false, {}, {}});
  return RowCount();
}

void ReportList::SetCellText(int row, int column, std::string_view text) {
  if (row < 1 || row > RowCount() || column < 1 || column > ColumnCount())
    return;
  m_rows[std::size_t(row - 1)].cells[std::size_t(column - 1)].assign(text);
}

const ReportList::Row *ReportList::RowAt(int row) const {
  return row < 1 || row > RowCount() ? nullptr : &m_rows[std::size_t(row - 1)];
}

void ReportList::SetCellNote(int row, int column, CellNote note) {
  if (row < 1 || row > RowCount() || column < 1 || column > ColumnCount())
    return;
  auto &notes = m_rows[std::size_t(row - 1)].notes;
  if (notes.empty()) {
    // Clearing a note on a row that has none leaves the vector empty, so rows without notes cost
    // no storage for them.
    if (note == CellNote{})
      return;
    notes.resize(m_columns.size());
  }
  notes[std::size_t(column - 1)] = std::move(note);
}

CellNote ReportList::GetCellNote(int row, int column) const {
  const Row *r = RowAt(row);
  // Testing against the size of the notes covers both a column out of range and a row whose notes
  // were never set.
  if (r == nullptr || column < 1 || std::size_t(column) > r->notes.size())
    return {};
  return r->notes[std::size_t(column - 1)];
}

void ReportList::SetRowDimmed(int row, bool dimmed, std::string_view why) {
  if (row < 1 || row > RowCount())
    return;
  Row &r = m_rows[std::size_t(row - 1)];
  r.dimmed = dimmed;
  r.why = dimmed ? std::string(why) : std::string();
}

bool ReportList::IsRowDimmed(int row) const {
  const Row *r = RowAt(row);
  return r != nullptr && r->dimmed;
}

std::string ReportList::CellToolTip(int row, int column) const {
  const Row *r = RowAt(row);
  if (r == nullptr || column < 1 || column > ColumnCount())
    return {};
  std::string tip = r->why;
  if (std::size_t(column) <= r->notes.size()) {
    const std::string own = r->notes[std::size_t(column - 1)].ToolTipText();
    if (!tip.empty() && !own.empty())
      tip += '\n';
    tip += own;
  }
  return tip;
}

const std::string &ReportList::CellRef(int row, int column) const {
  // The result is a reference, so the empty text must outlive the call.
  static const std::string kEmpty;
  if (row < 1 || row > RowCount() || column < 1 || column > ColumnCount())
    return kEmpty;
  return m_rows[std::size_t(row - 1)].cells[std::size_t(column - 1)];
}

std::string ReportList::GetCellText(int row, int column) const { return CellRef(row, column); }

void ReportList::SetRowData(int row, std::optional<std::string> data) {
  if (row >= 1 && row <= RowCount())
    m_rows[std::size_t(row - 1)].data = std::move(data);
}

std::optional<std::string> ReportList::RowData(int row) const {
  if (row < 1 || row > RowCount())
    return std::nullopt;
  return m_rows[std::size_t(row - 1)].data;
}

int ReportList::RowCount() const {
  return m_data != nullptr ? m_data->RowCount() : static_cast<int>(m_rows.size());
}

std::string ReportList::ShownUtf8(int row, int column) const {
  // Texts from m_data are already UTF-8 and pass through as they are; the list's own cells are
  // code page 936 and are converted here.
  if (m_data != nullptr)
    return row < 1 || row > RowCount() || column < 1 || column > ColumnCount()
               ? std::string()
               : m_data->ShownText(row, column);
  return Cp936ToUtf8(CellRef(row, column));
}

// Read for every note role of every cell painted: the tooltip, written out
// only when it shows, is left alone.
CellNote ReportList::ShownNote(int row, int column) const {
  if (m_data != nullptr)
    return row < 1 || row > RowCount() ? CellNote{} : m_data->DrawnNote(row, column);
  CellNote note = GetCellNote(row, column);
  note.text = Cp936ToUtf8(note.text);
  note.toolTip.clear();
  note.laterToolTip.reset();
  return note;
}

std::string ReportList::ShownToolTip(int row, int column) const {
  if (m_data != nullptr)
    return row < 1 || row > RowCount() ? std::string() : m_data->ToolTip(row, column);
  return Cp936ToUtf8(CellToolTip(row, column));
}

bool ReportList::ShownDimmed(int row) const {
  if (m_data != nullptr)
    return row >= 1 && row <= RowCount() && m_data->Dimmed(row);
  return IsRowDimmed(row);
}

int ReportList::ColumnCount() const { return static_cast<int>(m_columns.size()); }

std::string ReportList::ColumnTitle(int column) const {
  if (column < 1 || column > ColumnCount())
    return {};
  return m_columns[std::size_t(column - 1)].title;
}

int ReportList::ColumnWidth(int column) const {
  if (column < 1 || column > ColumnCount())
    return 0;
  return m_columns[std::size_t(column - 1)].width;
}

int ReportList::SelectedRow() const { return m_selected; }

int ReportList::RowAtPlace(int place) const {
  return place < 0 || std::size_t(place) >= m_order.size() ? 0 : m_order[std::size_t(place)];
}

int ReportList::PlaceOfRow(int row) const {
  // Each row of a round asks for its place: the places are made once for
  // each order shown.
  if (m_placesMadeFor != m_orderVersion) {
    // Clearing first makes rows that are no longer shown lose their old place. For an m_order of
    // {3, 1} the table becomes {-1, 1, -1, 0}: row 1 is at place 1, row 3 at place 0, and row 2 is
    // not shown.
    m_placeOf.clear();
    for (std::size_t place = 0; place < m_order.size(); ++place) {
      const int shown = m_order[place];
      if (shown < 0)
        continue;
      if (std::size_t(shown) >= m_placeOf.size())
        m_placeOf.resize(std::size_t(shown) + 1, -1);
      m_placeOf[std::size_t(shown)] = int(place);
    }
    m_placesMadeFor = m_orderVersion;
  }
  // The table ends at the highest row shown, so a row beyond it is not shown either.
  return row >= 0 && std::size_t(row) < m_placeOf.size() ? m_placeOf[std::size_t(row)] : -1;
}

void ReportList::SelectRow(int row) {
  if (row < 1 || row > RowCount())
    return;
  m_selected = row;
  // An explicit choice replaces both a selection waiting behind the filter and a selection of
  // several rows.
  m_hiddenSelected = 0;
  m_extended.clear();
  ShowSelection();
}

void ReportList::ShowSelection() {
  if (m_view == nullptr)
    return;
  const int place = PlaceOfRow(m_selected);
  QItemSelectionModel *selection = m_view->selectionModel();
  if (m_selected == 0 || place < 0) {
    // A selected row that is not in the view leaves no highlight, rather than one on some other
    // row.
    selection->clear();
    return;
  }
  const QModelIndex index = m_view->reportModel()->index(place, 0);
  selection->setCurrentIndex(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_view->scrollTo(index);
}

void ReportList::MoveSelection(int by) {
  if (m_order.empty())
    return;
  const int place = PlaceOfRow(m_selected);
  // With nothing selected, the first move lands on the first (or last) row.
  const int from = place >= 0 ? place : (by > 0 ? -1 : int(m_order.size()));
  // Moving by 10 from place 3 of 5 rows stops at place 4. With nothing selected, a move of 1
  // starts from -1 and lands on place 0, and a move of -1 starts from 5 and lands on place 4.
  const int to = std::clamp(from + by, 0, int(m_order.size()) - 1);
  SelectRow(m_order[std::size_t(to)]);
}

void ReportList::SetFilter(std::function<bool(int row)> keep) {
  m_filter = std::move(keep);
  Publish();
}

void ReportList::Publish() {
  // From an m_order of {1, 2}, a new order {1, 2, 3} is an insert at place 2, {2, 1} is a
  // relayout, and {1} or {3, 1, 2} is a reset. An unchanged order needs none of these.
  std::vector<int> order = ComputeOrder();
  if (m_view == nullptr) {
    m_order = std::move(order);
  } else {
    ReportModel *model = m_view->reportModel();
    // The size is compared first because std::equal reads as many elements from the new order as
    // m_order has.
    const bool extends =
        order.size() >= m_order.size() && std::equal(m_order.begin(), m_order.end(), order.begin());
    if (extends && order.size() > m_order.size()) {
      const int first = int(m_order.size());
      // The order is replaced inside the callback, not before it, because a Qt model has to
      // announce an insert before its rows exist. The version advances there too, so places looked
      // up from then on match the new order.
      model->Insert(first, int(order.size()) - 1, [&] {
        m_order = std::move(order);
        ++m_orderVersion;
      });
    } else if (!extends && order.size() == m_order.size()) {
      model->Relayout([&] {
        m_order = std::move(order);
        ++m_orderVersion;
      });
    } else if (!extends) {
      model->Reset([&] {
        m_order = std::move(order);
        ++m_orderVersion;
      });
    }
    // Cell contents may have changed even where the order did not, so every shown place is
    // reported.
    model->Changed(0, int(m_order.size()) - 1);
  }
  // This covers the branch without a view; after a model change it only costs one more rebuild of
  // the places. It must come before the PlaceOfRow call below, which needs the new order.
  ++m_orderVersion;
  // A row hidden by the filter is no longer one a command may act on; it is
  // selected again once the filter shows it.
  if (m_selected == 0 && m_hiddenSelected != 0 && PlaceOfRow(m_hiddenSelected) >= 0)
    std::swap(m_selected, m_hiddenSelected);
  if (m_selected > RowCount())
    m_selected = 0;
  // The row number moves to m_hiddenSelected and m_selected becomes 0, so at most one of the two
  // is set by this step.
  if (m_selected != 0 && m_filter && !m_filter(m_selected))
    m_hiddenSelected = std::exchange(m_selected, 0);
  ShowSelection();
}

void ReportList::RowChanged(int row) {
  if (m_view == nullptr)
    return;
  if (const int place = PlaceOfRow(row); place >= 0)
    m_view->reportModel()->Changed(place, place);
}

// Existing numbers are shifted before Publish compares orders: with m_order {1, 2, 3} and a row
// put in at 2, it becomes {1, 3, 4}. Unshifted, it would look like the start of {1, 2, 3, 4}, and
// the new row would be reported at the end instead of at its place.
void ReportList::RowInserted(int row) {
  for (int &shown : m_order)
    if (shown >= row)
      ++shown;
  ++m_orderVersion;
  if (m_selected >= row)
    ++m_selected;
  if (m_hiddenSelected >= row)
    ++m_hiddenSelected;
  Publish();
}

std::vector<int> ReportList::SelectedRows() const {
  if (!m_extended.empty())
    return m_extended;
  if (m_selected >= 1 && m_selected <= RowCount())
    return {m_selected};
  return {};
}

void ReportList::ExtendSelection(int row, bool range) {
  if (row < 1 || row > RowCount())
    return;
  m_hiddenSelected = 0;
  std::vector<int> rows = SelectedRows();
  if (range && !rows.empty() && PlaceOfRow(m_selected) >= 0 && PlaceOfRow(row) >= 0) {
    // A range runs over the rows as the view shows them, sorted or not.
    const int from = PlaceOfRow(m_selected);
    const int to = PlaceOfRow(row);
    rows.clear();
    for (int place = std::min(from, to); place <= std::max(from, to); ++place)
      rows.push_back(RowAtPlace(place));
    std::sort(rows.begin(), rows.end());
  } else if (const auto at = std::find(rows.begin(), rows.end(), row); at != rows.end()) {
    // A Ctrl-press on a selected row takes it out. If it was the main one, the highest row left
    // takes over: 5 out of {2, 5, 7} leaves 7 as m_selected.
    rows.erase(at);
    if (m_selected == row)
      m_selected = rows.empty() ? 0 : rows.back();
  } else {
    // Inserting at the upper bound keeps the rows ascending, as SelectedRows promises: 5 goes into
    // {2, 7} as {2, 5, 7}.
    rows.insert(std::upper_bound(rows.begin(), rows.end(), row), row);
  }
  if (!range && std::find(rows.begin(), rows.end(), row) != rows.end())
    m_selected = row;
  // A single row is held by m_selected alone; m_extended is filled only from two rows on, and
  // SelectedRows relies on that.
  m_extended = rows.size() > 1 ? rows : std::vector<int>{};
  ShowExtended();
}

void ReportList::ShowExtended() {
  if (m_view == nullptr)
    return;
  QItemSelectionModel *selection = m_view->selectionModel();
  QItemSelection rows;
  // Rows that are not shown have no place and are skipped. Only the highlight changes: the current
  // index and the scroll position stay as they are.
  for (int r : SelectedRows())
    if (const int place = PlaceOfRow(r); place >= 0)
      rows.select(m_view->reportModel()->index(place, 0),
                  m_view->reportModel()->index(place, m_view->reportModel()->columnCount() - 1));
  selection->select(rows, QItemSelectionModel::ClearAndSelect);
}

void ReportList::DeleteRow(int row) {
  if (m_data != nullptr || row < 1 || row > RowCount())
    return;
  // The erase is passed on as a callback, so that the view can be measured and the model told
  // while the row still exists.
  RemoveFromView(row, [this, row] { m_rows.erase(m_rows.begin() + (row - 1)); });
}

void ReportList::RowRemoved(int row) {
  // The row has already gone from m_data, so there is nothing to erase; only the order, the
  // selection and the view have to catch up.
  if (m_data != nullptr)
    RemoveFromView(row, [] {});
}

void ReportList::Removed(int row) {
  const auto it = std::find(m_order.begin(), m_order.end(), row);
  if (it != m_order.end())
    m_order.erase(it);
  // Rows below the removed one move up by one: removing row 1 from {3, 1, 2} leaves {3, 2},
  // renumbered to {2, 1}.
  for (int &shown : m_order)
    if (shown > row)
      --shown;
  ++m_orderVersion;
  // After a delete nothing is selected, so a second "delete" cannot take the
  // row that moved into the place; a row above keeps the selection on its row.
  if (m_selected == row)
    m_selected = 0;
  else if (m_selected > row)
    --m_selected;
  // The comparison counts as 1 or 0: a hidden selection of 5 becomes 4 when row 3 goes, one of 2
  // stays, and 0 stays 0.
  m_hiddenSelected = m_hiddenSelected == row ? 0 : m_hiddenSelected - (m_hiddenSelected > row);
}

void ReportList::RemoveFromView(int row, const std::function<void()> &erase) {
  if (!m_extended.empty()) {
    m_extended.clear();
    if (m_view != nullptr)
      m_view->selectionModel()->clear();
  }
  // The place has to be looked up before Removed renumbers m_order.
  const int place = PlaceOfRow(row);
  // Without a view, or for a row that is not shown, there is no model row to remove and no repaint
  // to count.
  if (m_view == nullptr || place < 0) {
    erase();
    Removed(row);
    return;
  }
  // Measured before the removal, since afterwards this place belongs to another row or to none. A
  // row partly in view counts: a top of -10 with a height of 24 still shows 14 pixels.
  const int top = m_view->rowViewportPosition(place);
  const bool inView = top + m_view->rowHeight(place) > 0 && top < m_view->viewport()->height();
  m_view->reportModel()->Remove(place, [&] {
    erase();
    Removed(row);
  });
  ShowSelection();
  if (inView) {
    m_view->viewport()->update();
    ++m_repaints;
  }
}

void ReportList::Redraw() {
  // Counted even without a view, so RepaintCount also works when nothing is drawn.
  ++m_repaints;
  Publish();
  if (m_view != nullptr)
    m_view->viewport()->update();
}

void ReportList::Clear() {
  // The view reads the columns and rows, so it has to go before they are emptied.
  Destroy();
  m_columns.clear();
  m_sortWays.clear();
  m_rows.clear();
  m_order.clear();
  // The version moves on rather than going back to 0, where it could equal the one the cached
  // places were made for and keep them in use. The data source and the handlers stay set.
  ++m_orderVersion;
  m_sort = {};
  m_filter = {};
  m_stretch = 0;
  m_selected = 0;
  m_hiddenSelected = 0;
  m_extended.clear();
  m_repaints = 0;
}

} // namespace vexmoor::pack
