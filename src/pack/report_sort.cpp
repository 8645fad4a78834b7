// A report list's ways of sorting: what a header's click and menu choose,
// and the view's order they give.

#include "pack/report_list.h"

#include "pack/report_view.h"
#include "platform/codepage.h"

#include <QHeaderView>
#include <QString>

#include <algorithm>

namespace vexmoor::pack {

// Columns count from 1, but the returned way counts from 0 within its column; -1 means the column
// does not exist. Ways keep the order they were added in, and way 0 is the one a header click
// uses.
int ReportList::AddSortWay(int column, std::string label, std::function<SortKey(int row)> key,
                           std::string headerText) {
  if (column < 1 || column > ColumnCount())
    return -1;
  auto &ways = m_sortWays[std::size_t(column - 1)];
  ways.push_back({std::move(label), std::move(key), std::move(headerText)});
  return int(ways.size()) - 1;
}

std::string ReportList::HeaderText(int column) const {
  if (column >= 1 && column == m_sort.column) {
    const SortWay &way = m_sortWays[std::size_t(column - 1)][std::size_t(m_sort.way)];
    if (!way.headerText.empty())
      return way.headerText;
  }
  return Cp936ToUtf8(ColumnTitle(column));
}

std::string ReportList::HeaderToolTip(int column) const {
  if (column < 1 || column != m_sort.column)
    return {};
  return m_sortWays[std::size_t(column - 1)][std::size_t(m_sort.way)].label;
}

std::vector<std::string> ReportList::SortWayLabels(int column) const {
  std::vector<std::string> labels;
  if (column >= 1 && column <= ColumnCount())
    for (const SortWay &way : m_sortWays[std::size_t(column - 1)])
      labels.push_back(way.label);
  return labels;
}

// An order that names no existing column or way becomes the default one, so HeaderText,
// HeaderToolTip and ComputeOrder can index m_sortWays by m_sort without checking again. Without a
// view the order is still stored and published.
void ReportList::SortBy(SortOrder order) {
  if (order.column < 1 || order.column > ColumnCount() || order.way < 0 ||
      std::size_t(order.way) >= m_sortWays[std::size_t(order.column - 1)].size())
    order = {};
  m_sort = order;
  if (m_view != nullptr) {
    QHeaderView *header = m_view->horizontalHeader();
    header->setSortIndicatorShown(m_sort.column != 0);
    if (m_sort.column != 0)
      header->setSortIndicator(m_sort.column - 1,
                               m_sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The header names the way too, not only the direction.
    if (ColumnCount() > 0)
      emit m_view->model()->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
  }
  Publish();
}

// Clicks on one header go through way 0 ascending, way 0 descending, then unsorted. If another way
// of the column is active, say way 1, the click starts again at way 0 ascending.
void ReportList::ClickHeader(int column) {
  if (column < 1 || column > ColumnCount() || m_sortWays[std::size_t(column - 1)].empty())
    return;
  if (m_sort.column != column || m_sort.way != 0)
    SortBy({column, 0, false});
  else if (!m_sort.descending)
    SortBy({column, 0, true});
  else
    SortBy({});
}

std::vector<int> ReportList::ComputeOrder() const {
  std::vector<int> order;
  const int rows = RowCount();
  order.reserve(std::size_t(rows));
  for (int row = 1; row <= rows; ++row)
    if (!m_filter || m_filter(row))
      order.push_back(row);
  if (m_sort.column == 0)
    return order;
  const auto &key = m_sortWays[std::size_t(m_sort.column - 1)][std::size_t(m_sort.way)].key;
  // Each key is computed once per row here, as the sort compares a row many times.
  std::vector<std::pair<SortKey, int>> keyed;
  keyed.reserve(order.size());
  for (int row : order)
    keyed.emplace_back(key(row), row);
  const bool descending = m_sort.descending;
  // Stable, and equal keys give false in both directions, so ties keep their row order even when
  // descending.
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
    // Decided before the direction is looked at, so rows without a key come last either way: 3,
    // missing, 5 gives 3, 5, missing ascending and 5, 3, missing descending.
    if (a.first.missing != b.first.missing)
      return b.first.missing;
    if (a.first.missing)
      return false;
    int c = 0;
    // Numbers decide only when both texts are empty.
    if (!a.first.text.empty() || !b.first.text.empty())
      c = QString::fromStdString(a.first.text)
              .localeAwareCompare(QString::fromStdString(b.first.text));
    else
      c = (a.first.number > b.first.number) - (a.first.number < b.first.number);
    return descending ? c > 0 : c < 0;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    order[i] = keyed[i].second;
  return order;
}

} // namespace vexmoor::pack
