#include "pack/report_view.h"

#include "pack/report_list.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace vexmoor::pack {

ReportModel::ReportModel(ReportList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list) {}

int ReportModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int ReportModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_columns;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid())
    return {};
  if (role == Qt::DisplayRole) {
    return FromCp936(m_list.CellRef(index.row() + 1, index.column() + 1));
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return {};
  if (role == Qt::DisplayRole)
    return FromCp936(m_list.ColumnTitle(section + 1));
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void ReportModel::PublishColumns() {
  const int columns = m_list.ColumnCount();
  if (columns <= m_columns)
    return;
  beginInsertColumns(QModelIndex(), m_columns, columns - 1);
  m_columns = columns;
  endInsertColumns();
}

void ReportModel::PublishRows() {
  const int rows = m_list.RowCount();
  if (rows > m_rows) {
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
  } else if (rows < m_rows) {
    beginRemoveRows(QModelIndex(), rows, m_rows - 1);
    m_rows = rows;
    endRemoveRows();
  }
  if (m_rows > 0 && m_columns > 0)
    emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::DisplayRole});
}

void ReportModel::RemoveRow(int row0, const std::function<void()> &erase) {
  if (row0 >= m_rows) {
    erase();
    return;
  }
  beginRemoveRows(QModelIndex(), row0, row0);
  erase();
  --m_rows;
  endRemoveRows();
}

ReportView::ReportView(ReportList &list, QWidget *parent)
    : QTableView(parent), m_list(list), m_model(new ReportModel(list, this)) {
  setModel(m_model);
  setShowGrid(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setCornerButtonEnabled(false);
  // Only presses select; keyboard focus would move a highlight that the
  // selected row number does not follow.
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without focus the highlight would otherwise take the inactive colour.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

ReportView::~ReportView() { m_list.DetachView(this); }

void ReportView::PressAt(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
    return;
  const QModelIndex index = indexAt(event->position().toPoint());
  // A press that hits no row keeps the selection (Qt's default would clear it).
  if (!index.isValid())
    return;
  m_list.SelectRow(index.row() + 1);
}

void ReportView::mousePressEvent(QMouseEvent *event) {
  if (router.Press(viewport(), event))
    PressAt(event);
  event->accept();
}

void ReportView::mouseMoveEvent(QMouseEvent *event) {
  // No drag selection: the selected row changes on presses only.
  event->accept();
}

void ReportView::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(viewport(), event, [] {});
  event->accept();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(viewport(), event))
    PressAt(event);
  event->accept();
}

} // namespace vexmoor::pack
