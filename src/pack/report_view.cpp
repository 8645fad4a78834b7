#include "pack/report_view.h"

#include "pack/report_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vexmoor::pack {

namespace {

enum : int { kNoteTextRole = Qt::UserRole, kNoteToneRole, kDimmedRole };

// Draws a cell on one line: its text (line breaks as a visible mark, cut with
// an ellipsis only when too wide), then its note in a smaller, lighter font.
class CellDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The raw text: the style option's copy has its line breaks turned into
    // separators already.
    const QString text = OneLine(index.data(Qt::DisplayRole).toString());
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const bool dimmed = index.data(kDimmedRole).toBool();
    QColor ink =
        opt.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    if (dimmed)
      ink = Blend(ink, opt.palette.color(QPalette::Active,
                                         selected ? QPalette::Highlight : QPalette::Base));
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(ink);
    const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    const QString note = index.data(kNoteTextRole).toString();
    const int used = opt.fontMetrics.horizontalAdvance(shown);
    if (!note.isEmpty() && shown == text && used < area.width()) {
      QFont small = opt.font;
      small.setPixelSize(std::max(8, (QFontInfo(opt.font).pixelSize() * 5 + 3) / 6));
      painter->setFont(small);
      const int tone = index.data(kNoteToneRole).toInt();
      QColor noteInk = tone > 0   ? QColor(0x2e, 0x7d, 0x32)
                       : tone < 0 ? QColor(0xc6, 0x28, 0x28)
                                  : ink;
      if (!selected)
        noteInk = Blend(noteInk, opt.palette.color(QPalette::Active, QPalette::Base), 0.35);
      if (dimmed || selected)
        noteInk = Blend(noteInk, ink, 0.5);
      painter->setPen(noteInk);
      const QFontMetrics smallMetrics(small);
      const int gap = smallMetrics.horizontalAdvance(QLatin1Char(' '));
      const QRect rest = area.adjusted(used + gap, 0, 0, 0);
      painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        smallMetrics.elidedText(note, Qt::ElideRight, rest.width()));
    }
    painter->restore();
  }

  static QString OneLine(QString text) {
    const QChar mark(0x23CE); // ⏎
    text.replace(QLatin1String("\r\n"), QString(mark));
    text.replace(QLatin1Char('\r'), mark);
    text.replace(QLatin1Char('\n'), mark);
    return text;
  }

private:
  static QColor Blend(const QColor &a, const QColor &b, double towardsB = 0.5) {
    const auto mix = [towardsB](int x, int y) { return int(x + (y - x) * towardsB + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
  }
};

} // namespace

ReportModel::ReportModel(ReportList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list) {}

int ReportModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int ReportModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_columns;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid())
    return {};
  const int row = index.row() + 1;
  const int column = index.column() + 1;
  if (role == Qt::DisplayRole)
    return QString::fromStdString(m_list.ShownUtf8(row, column));
  switch (role) {
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  case Qt::ToolTipRole: {
    const std::string tip = m_list.ShownToolTip(row, column);
    return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
  }
  case kNoteTextRole:
    return QString::fromStdString(m_list.ShownNote(row, column).text);
  case kNoteToneRole:
    return m_list.ShownNote(row, column).tone;
  case kDimmedRole:
    return m_list.ShownDimmed(row);
  default:
    return {};
  }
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
    emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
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
  setItemDelegate(new CellDelegate(this));
  setShowGrid(false);
  // Qt's own selecting stays single: presses select through ReportList,
  // which highlights several rows itself after a Ctrl- or Shift-press.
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
  const int row = index.row() + 1;
  const Qt::KeyboardModifiers keys = event->modifiers();
  if (event->button() == Qt::LeftButton && (keys & (Qt::ControlModifier | Qt::ShiftModifier))) {
    m_list.ExtendSelection(row, keys.testFlag(Qt::ShiftModifier));
    return;
  }
  // A right press inside a selection of several keeps it: the menu acts on them all.
  if (event->button() == Qt::RightButton && IsAmongSeveral(row))
    return;
  m_list.SelectRow(row);
}

bool ReportView::IsAmongSeveral(int row) const {
  const std::vector<int> rows = m_list.SelectedRows();
  return rows.size() > 1 && std::find(rows.begin(), rows.end(), row) != rows.end();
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

void ReportView::contextMenuEvent(QContextMenuEvent *event) {
  event->accept();
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid() || !m_list.m_rightClick)
    return;
  if (!IsAmongSeveral(index.row() + 1))
    m_list.SelectRow(index.row() + 1);
  // A copy: the handler may replace itself or delete the row.
  const auto handler = m_list.m_rightClick;
  handler(index.row() + 1, event->globalPos().x(), event->globalPos().y());
}

} // namespace vexmoor::pack
