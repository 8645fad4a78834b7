#include "pack/report_list.h"

#include "pack/report_view.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <cmath>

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
  const QFontMetricsF metrics(m_view->font());
  // Every Redraw measures every row: a character is measured once, and a
  // text is the sum of its characters (such as numbers have no kerning).
  QHash<QChar, qreal> advances;
  qreal widest = 0;
  for (int row = 1; row <= RowCount(); ++row) {
    const QString text = QString::fromStdString(ShownUtf8(row, column));
    qreal width = 0;
    for (const QChar c : text) {
      if (c.isSurrogate()) {
        width = metrics.horizontalAdvance(text);
        break;
      }
      auto it = advances.find(c);
      if (it == advances.end())
        it = advances.insert(c, metrics.horizontalAdvance(c));
      width += *it;
    }
    widest = std::max(widest, width);
  }
  QHeaderView *header = m_view->horizontalHeader();
  // The title whole, with room for the sort arrow when the column is sorted by.
  int title = header->sectionSizeHint(column - 1);
  if (!header->isSortIndicatorShown())
    title += m_view->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
  const int width = std::min(std::max(int(std::ceil(widest)) + 2 * margin + 2, title), most);
  const auto mode = fixed ? QHeaderView::Fixed : QHeaderView::Interactive;
  if (header->sectionResizeMode(column - 1) != mode)
    header->setSectionResizeMode(column - 1, mode);
  if (m_view->columnWidth(column - 1) != width)
    m_view->setColumnWidth(column - 1, width);
  m_columns[std::size_t(column - 1)].width = width;
  return width;
}

} // namespace vexmoor::pack
