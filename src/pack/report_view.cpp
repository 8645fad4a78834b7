/*
 * Shows a ReportList as a Qt table: the model turns the list's cells, notes and headers into Qt
 * roles, the delegate paints text and note on one line, and the view turns presses, keys and
 * header clicks into calls on the list. Cell contents are read from the list on demand; the model
 * itself keeps just the published column count. Changes of the view order are passed to the model
 * as functions, which it runs between Qt's begin and end signals. Qt counts places and sections
 * from 0 and the list counts rows and columns from 1, so each crossing between them converts.
 */
#include "pack/report_view.h"

#include "pack/report_list.h"

#include "pack/palette_colours.h"
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vexmoor::pack {

namespace {

// ReportModel::data hands a cell's note and dimming to CellDelegate::paint under these roles. They
// start at Qt::UserRole to stay clear of Qt's own.
enum : int {
  kNoteTextRole = Qt::UserRole,
  kNoteToneRole,
  kDimmedRole,
  kNoteShortRole,
  kNoteMarkRole
};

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
    // With the text emptied, the style draws the background and highlight but no words; those are
    // drawn below, where their width is known and the note can follow.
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
    // Half ink, half the colour behind it, which on a selected row is the highlight and not the
    // base.
    if (dimmed)
      ink = Blend(ink, opt.palette.color(QPalette::Active,
                                         selected ? QPalette::Highlight : QPalette::Base));
    painter->save();
    const bool right = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight;

    // The note is never cut: its short form when the whole one does not fit
    // beside the text, else its mark alone with the text cut to make room
    // (the tooltip tells the rest), so a change never reads as none.
    QFont small = opt.font;
    // Five sixths of the cell's font, rounded to the nearest pixel and at least 8: 12 gives 63 / 6
    // = 10. QFontInfo is asked because a font set in points has no pixel size of its own.
    small.setPixelSize(std::max(8, (QFontInfo(opt.font).pixelSize() * 5 + 3) / 6));
    const QFontMetrics smallMetrics(small);
    const int gap = smallMetrics.horizontalAdvance(QLatin1Char(' '));
    QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
    int used = opt.fontMetrics.horizontalAdvance(shown);
    QString note;
    if (shown == text) {
      // The longer form is tried first. With 100 pixels of room, a text of 70 and a gap of 3, a
      // whole note of 40 needs 113 and fails, while a short one of 20 needs 93 and is taken.
      for (const int role : {int(kNoteTextRole), int(kNoteShortRole)}) {
        const QString candidate = index.data(role).toString();
        if (!candidate.isEmpty() &&
            used + gap + smallMetrics.horizontalAdvance(candidate) <= area.width()) {
          note = candidate;
          break;
        }
      }
    }
    if (const QString mark = index.data(kNoteMarkRole).toString();
        note.isEmpty() && !mark.isEmpty()) {
      note = mark;
      // A very narrow column can make this negative, hence the floor of 0 below.
      const int room = area.width() - gap - smallMetrics.horizontalAdvance(mark);
      shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
      used = opt.fontMetrics.horizontalAdvance(shown);
    }
    const int noteWidth = note.isEmpty() ? 0 : gap + smallMetrics.horizontalAdvance(note);
    // Text and note move right as one block. QRect::right() is the last pixel inside, hence the +
    // 1: for pixels 0 to 99, a text of 60 and 20 for gap and note, it starts at 20 and ends on 99.
    const int left = right ? area.right() + 1 - used - noteWidth : area.left();
    painter->setFont(opt.font);
    painter->setPen(ink);
    painter->drawText(QRect(left, area.top(), used, area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    if (!note.isEmpty()) {
      painter->setFont(small);
      const int tone = index.data(kNoteToneRole).toInt();
      // Colours made for the palette's base, so a dark theme keeps them
      // readable; on the highlight the row's own ink.
      QColor noteInk = selected   ? ink
                       : tone > 0 ? RiseColour(opt.palette)
                       : tone < 0 ? DropColour(opt.palette)
                                  : ink;
      // Dimming outranks the tone colours, so a dimmed row's note does not stand out from its
      // text.
      if (dimmed && !selected)
        noteInk = ink;
      painter->setPen(noteInk);
      painter->drawText(QRect(left + used + gap, area.top(), noteWidth - gap, area.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, note);
    }
    painter->restore();
  }

  // The pair CR LF is replaced first, so that it becomes one mark; replacing the single characters
  // first would give two.
  static QString OneLine(QString text) {
    const QChar mark(0x23CE); // ⏎
    text.replace(QLatin1String("\r\n"), QString(mark));
    text.replace(QLatin1Char('\r'), mark);
    text.replace(QLatin1Char('\n'), mark);
    return text;
  }

private:
  // Adding 0.5 before the cut to int rounds to the nearest value: 0 and 255 mix to 128.
  static QColor Blend(const QColor &a, const QColor &b, double towardsB = 0.5) {
    const auto mix = [towardsB](int x, int y) { return int(x + (y - x) * towardsB + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
  }
};

} // namespace

ReportModel::ReportModel(ReportList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list) {}

// Counts the places of the view order, not the list's rows, so filtered rows are left out. A valid
// parent is a cell, and cells of a table have no children.
int ReportModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_list.m_order.size());
}

int ReportModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_columns;
}

// The view's place is first turned into a row number by RowAtPlace; 0 means no row stands there,
// and nothing is read from the list.
QVariant ReportModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid())
    return {};
  const int row = m_list.RowAtPlace(index.row());
  const int column = index.column() + 1;
  if (row == 0)
    return {};
  if (role == Qt::DisplayRole)
    return QString::fromStdString(m_list.ShownUtf8(row, column));
  switch (role) {
  case Qt::TextAlignmentRole:
    return QVariant::fromValue((m_list.m_data != nullptr && m_list.m_data->RightAligned(column)
                                    ? Qt::AlignRight
                                    : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  case kNoteShortRole:
    return QString::fromStdString(m_list.ShownNote(row, column).shortText);
  case kNoteMarkRole:
    return QString::fromStdString(m_list.ShownNote(row, column).mark);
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

// Title and tooltip depend on the active sort way, which is why ReportList::SortBy emits
// headerDataChanged for all columns.
QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return {};
  if (role == Qt::DisplayRole)
    return QString::fromStdString(m_list.HeaderText(section + 1));
  if (role == Qt::ToolTipRole) {
    const std::string tip = m_list.HeaderToolTip(section + 1);
    return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((m_list.m_data != nullptr && m_list.m_data->RightAligned(section + 1)
                                    ? Qt::AlignRight
                                    : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  return {};
}

// Announces the columns added since the last call; the published count never shrinks. Going from 2
// to 5 columns reports sections 2 to 4 as inserted. m_columns changes between begin and end
// because columnCount answers from it.
void ReportModel::PublishColumns() {
  const int columns = m_list.ColumnCount();
  if (columns <= m_columns)
    return;
  beginInsertColumns(QModelIndex(), m_columns, columns - 1);
  m_columns = columns;
  endInsertColumns();
}

// For changes that cannot be told as single inserts or removals. Qt views drop their current index
// and selection on a reset.
void ReportModel::Reset(const std::function<void()> &change) {
  beginResetModel();
  change();
  endResetModel();
}

// Both places are included and are those the new rows will have afterwards, so `change` must add
// exactly last - first + 1 places to the view order.
void ReportModel::Insert(int first, int last, const std::function<void()> &change) {
  beginInsertRows(QModelIndex(), first, last);
  change();
  endInsertRows();
}

// `change` must take exactly this one place out of the view order, or Qt's row count and the
// list's would part.
void ReportModel::Remove(int place, const std::function<void()> &change) {
  beginRemoveRows(QModelIndex(), place, place);
  change();
  endRemoveRows();
}

void ReportModel::Relayout(const std::function<void()> &change) {
  emit layoutAboutToBeChanged();
  change();
  emit layoutChanged();
}

// An empty range, or a table without columns yet, has no valid corner cells to name, so nothing is
// emitted.
void ReportModel::Changed(int firstPlace, int lastPlace) {
  if (firstPlace <= lastPlace && m_columns > 0)
    emit dataChanged(index(firstPlace, 0), index(lastPlace, m_columns - 1));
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
  // Tab reaches the table; its keys move the selected row itself (keyPressEvent).
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // Rows cannot be resized by hand, so the default section size that keyPressEvent divides by
  // stays a fair measure of a page.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(false);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { m_list.ClickHeader(section + 1); });
  connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    // Negative when the click falls beyond the last column.
    const int section = horizontalHeader()->logicalIndexAt(at);
    if (section < 0 || !m_list.m_headerMenu)
      return;
    const QPoint global = horizontalHeader()->mapToGlobal(at);
    // Called through a copy, so the function stays alive even if it sets another header menu while
    // running.
    const auto handler = m_list.m_headerMenu;
    handler(section + 1, global.x(), global.y());
  });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int width) {
            // The stretched column's width is the window's, not a choice to keep.
            if (std::size_t(section) < m_list.m_columns.size() && width > 0 &&
                section + 1 != m_list.m_stretch)
              m_list.m_columns[std::size_t(section)].width = width;
          });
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

// The list keeps a pointer to its view and has to let go of it here. This also means the list must
// still exist when the view is destroyed.
ReportView::~ReportView() { m_list.DetachView(this); }

void ReportView::PressAt(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
    return;
  const QModelIndex index = indexAt(event->position().toPoint());
  // A press that hits no row keeps the selection (Qt's default would clear it).
  if (!index.isValid())
    return;
  const int row = m_list.RowAtPlace(index.row());
  const Qt::KeyboardModifiers keys = event->modifiers();
  // The flag passed on tells Shift from Ctrl; with both held, it counts as Shift.
  if (event->button() == Qt::LeftButton && (keys & (Qt::ControlModifier | Qt::ShiftModifier))) {
    m_list.ExtendSelection(row, keys.testFlag(Qt::ShiftModifier));
    return;
  }
  // A right press inside a selection of several keeps it: the menu acts on them all.
  if (event->button() == Qt::RightButton && IsAmongSeveral(row))
    return;
  m_list.SelectRow(row);
}

// True when the row belongs to a selection of two or more. A single selected row gives false, and
// selecting it again is then left to the caller.
bool ReportView::IsAmongSeveral(int row) const {
  const std::vector<int> rows = m_list.SelectedRows();
  return rows.size() > 1 && std::find(rows.begin(), rows.end(), row) != rows.end();
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of firing a
// shortcut. Modifiers are not looked at, so both C and Ctrl+C come through, and the handler tells
// them apart by the modifiers it is given.
bool ReportView::event(QEvent *event) {
  // Keys the table's handler takes reach keyPressEvent, not a shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride && m_list.m_keyHandler) {
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
    case Qt::Key_F5:
    case Qt::Key_Escape:
    case Qt::Key_C:
    case Qt::Key_Z:
    case Qt::Key_F:
      event->accept();
      return true;
    default:
      break;
    }
  }
  return QTableView::event(event);
}

void ReportView::keyPressEvent(QKeyEvent *event) {
  // One row less than fits, so a row of the old page stays in sight: 300 pixels at 24 a row give
  // 12 - 1 = 11. The outer max keeps the step at 1 or more in a tiny window, the inner one
  // prevents a division by zero.
  const int page =
      std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
  const int rows = int(m_list.m_order.size());
  switch (event->key()) {
  case Qt::Key_Up:
    m_list.MoveSelection(-1);
    break;
  case Qt::Key_Down:
    m_list.MoveSelection(1);
    break;
  case Qt::Key_PageUp:
    m_list.MoveSelection(-page);
    break;
  case Qt::Key_PageDown:
    m_list.MoveSelection(page);
    break;
  // A step as long as the whole view order is enough to reach the first row from any place, and
  // likewise the last for End.
  case Qt::Key_Home:
    m_list.MoveSelection(-rows);
    break;
  case Qt::Key_End:
    m_list.MoveSelection(rows);
    break;
  default: {
    // A copy, so the handler may replace itself while it runs. Its result tells whether it took
    // the key; a refused key is ignored and travels on to the parent widget.
    const auto handler = m_list.m_keyHandler;
    if (handler && handler(event->key(), int(event->modifiers())))
      break;
    // Tab and the window's shortcuts go on; nothing else moves a highlight.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
      QTableView::keyPressEvent(event);
    else
      event->ignore();
    return;
  }
  }
  event->accept();
}

// The base class is not called, so Qt's own selecting never runs. The router sees each press first
// and its answer decides whether the press reaches the rows.
void ReportView::mousePressEvent(QMouseEvent *event) {
  if (router.Press(viewport(), event))
    PressAt(event);
  event->accept();
}

void ReportView::mouseMoveEvent(QMouseEvent *event) {
  // No drag selection: the selected row changes on presses only.
  event->accept();
}

// The router is given an empty function because a release changes nothing in the rows.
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
  const int row = m_list.RowAtPlace(index.row());
  // The menu key sends this event without a mouse press before it, so the row is selected here
  // too, by the same rule as in PressAt.
  if (!IsAmongSeveral(row))
    m_list.SelectRow(row);
  // A copy: the handler may replace itself or delete the row.
  const auto handler = m_list.m_rightClick;
  handler(row, event->globalPos().x(), event->globalPos().y());
}

} // namespace vexmoor::pack
