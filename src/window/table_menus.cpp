// The table's ways of sorting, its header menu, its filter and the copy of
// a row: what the view does with the model's rows without changing them.

#include "pack/popup_menu.h"
#include "platform/codepage.h"
#include "window/table_texts.h"
#include "window/texts.h"
#include "window/video_table.h"

#include <QString>

namespace vexmoor {

void VideoTableControl::AddOwnSortWays(int column) {
  const auto text = [this, column](int row) {
    const VideoRow *r = RowAt(row);
    pack::SortKey key;
    key.text = r != nullptr ? CellText(*r, column) : std::string();
    key.missing = key.text.empty();
    return key;
  };
  if (column == kTitleColumn || column == kUploaderColumn) {
    m_list.AddSortWay(column, Cp936ToUtf8(texts::kSortAscending), text);
  } else if (column == kAvColumn) {
    m_list.AddSortWay(column, Cp936ToUtf8(texts::kSortAscending), [this](int row) {
      const VideoRow *r = RowAt(row);
      pack::SortKey key;
      key.missing = r == nullptr || r->aid == 0;
      key.number = r != nullptr ? double(r->aid) : 0;
      return key;
    });
  } else if (column >= kPlaysColumn && column <= kCoinsColumn) {
    const std::size_t figure = std::size_t(column - kPlaysColumn);
    // Hidden figures ("--", a text of the site's) have no value: last.
    m_list.AddSortWay(column, Cp936ToUtf8(texts::kSortAscending), [this, figure](int row) {
      const VideoRow *r = RowAt(row);
      pack::SortKey key;
      key.missing = r == nullptr || !r->figures[figure].value;
      key.number = key.missing ? 0 : double(*r->figures[figure].value);
      return key;
    });
    // Fastest first: by 24-hour growth, or by today's increment (China Standard Time).
    const auto byAmount = [this, column](bool today) {
      return [this, column, today](int row) {
        const pack::CellNote note = Note(row, column);
        const std::optional<std::int64_t> amount = today ? note.otherAmount : note.amount;
        pack::SortKey key;
        key.missing = !amount;
        key.number = amount ? double(*amount) : 0;
        return key;
      };
    };
    // The header names the way: the figure's short name and which change.
    const QString figureName =
        QString::fromStdString(Cp936ToUtf8(*texts::kColumnTitles[column - 1]));
    const auto header = [&figureName](const std::string &mark) {
      return figureName.left(2).toStdString() + Cp936ToUtf8(mark);
    };
    m_list.AddSortWay(column, Cp936ToUtf8(texts::kSortByDayGrowth), byAmount(false),
                      header(texts::kHeaderDayGrowth));
    m_list.AddSortWay(column, Cp936ToUtf8(texts::kSortByTodayGrowth), byAmount(true),
                      header(texts::kHeaderTodayGrowth));
  }
}

pack::SortOrder OrderChosen(const pack::SortOrder &now, int column, int way, bool fastestFirst) {
  // The same way again turns the order round.
  if (now.column == column && now.way == way)
    return {column, way, !now.descending};
  return {column, way, fastestFirst};
}

void VideoTableControl::OnHeaderMenu(int column, int screenX, int screenY) {
  const std::vector<std::string> ways = SortWayLabels(column);
  std::vector<std::string> items;
  for (const std::string &label : ways)
    items.push_back(Utf8ToCp936(label));
  items.push_back(texts::kSortOwnOrder);
  const bool figures = column >= kPlaysColumn && column <= kCoinsColumn;
  if (figures)
    items.push_back(m_wanYi ? texts::kShowWholeNumbers : texts::kShowWanYi);
  const int chosen = pack::PopupMenu(items, screenX, screenY);
  if (chosen >= 1 && std::size_t(chosen) <= ways.size())
    SortBy(OrderChosen(CurrentSort(), column, chosen - 1, figures && chosen > 1));
  else if (std::size_t(chosen) == ways.size() + 1)
    SortBy({});
  else if (figures && std::size_t(chosen) == ways.size() + 2)
    SetWanYi(!m_wanYi);
}

void VideoTableControl::SetFilterText(const std::string &text) {
  const QString wanted = QString::fromStdString(text).trimmed();
  if (wanted.isEmpty()) {
    m_list.SetFilter({});
    return;
  }
  m_list.SetFilter([this, wanted](int row) {
    const VideoRow *r = RowAt(row);
    if (r == nullptr)
      return false;
    for (const std::string &field :
         {r->title, r->uploader, CellText(*r, kAvColumn), std::to_string(r->aid)})
      if (QString::fromStdString(field).contains(wanted, Qt::CaseInsensitive))
        return true;
    return false;
  });
}

std::string VideoTableControl::SelectedRowText() const {
  const VideoRow *r = RowAt(SelectedRow());
  if (r == nullptr)
    return {};
  std::string line;
  for (int column = 1; column <= ColumnCount(); ++column) {
    std::string cell = CellText(*r, column);
    // One line per row: a tab or a line break inside a title would split it.
    for (char &c : cell)
      if (c == '\t' || c == '\n' || c == '\r')
        c = ' ';
    line += (column > 1 ? "\t" : "") + cell;
  }
  return line;
}

} // namespace vexmoor
