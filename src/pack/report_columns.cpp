#include "pack/report_list.h"

#include "pack/report_view.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>

namespace vexmoor::pack {

std::vector<int> ReportList::ColumnWidths() const {
  std::vector<int> widths;
  for (int c = 0; c < ColumnCount(); ++c)
    widths.push_back(m_view != nullptr ? m_view->columnWidth(c) : m_columns[std::size_t(c)].width);
  return widths;
}

void ReportList::SetColumnWidths(const std::vector<int> &widths) {
  for (std::size_t c = 0; c < widths.size() && c < m_columns.size(); ++c) {
    if (widths[c] < 8 || widths[c] > 4000)
      continue;
    m_columns[c].width = widths[c];
    if (m_view != nullptr && int(c) + 1 != m_stretch)
      m_view->setColumnWidth(int(c), widths[c]);
  }
}

void ReportList::SetStretchColumn(int column) {
  m_stretch = column;
  if (m_view != nullptr && column >= 1 && column <= ColumnCount())
    m_view->horizontalHeader()->setSectionResizeMode(column - 1, QHeaderView::Stretch);
}

int ReportList::FitColumn(int column, int most, bool fixed) {
  if (m_view == nullptr || column < 1 || column > ColumnCount() || column == m_stretch)
    return 0;
  // As the cells are drawn: the text between the delegate's margins.
  const int margin =
      m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
  const QFontMetrics metrics(m_view->font());
  int widest = 0;
  for (int row = 1; row <= RowCount(); ++row)
    widest =
        std::max(widest, metrics.horizontalAdvance(QString::fromStdString(ShownUtf8(row, column))));
  QHeaderView *header = m_view->horizontalHeader();
  // The title whole, with room for the sort arrow when the column is sorted by.
  int title = header->sectionSizeHint(column - 1);
  if (!header->isSortIndicatorShown())
    title += m_view->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
  const int width = std::min(std::max(widest + 2 * margin + 2, title), most);
  header->setSectionResizeMode(column - 1, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
  m_view->setColumnWidth(column - 1, width);
  m_columns[std::size_t(column - 1)].width = width;
  return width;
}

} // namespace vexmoor::pack
