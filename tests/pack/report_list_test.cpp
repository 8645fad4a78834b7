#include "pack_window.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>

namespace vexmoor::pack::testing {
namespace {

// ---- The cells, without any widget.

class ReportCellsTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *title : {"a", "b", "c"})
      list.AddColumn(title, 50);
    for (int row = 1; row <= 3; ++row) {
      ASSERT_EQ(list.AppendRow(), row);
      for (int column = 1; column <= 3; ++column)
        list.SetCellText(row, column, std::to_string(row) + "," + std::to_string(column));
    }
  }
  ReportList list;
};

TEST_F(ReportCellsTest, AppendRowNumbersRowsAndStartsThemEmpty) {
  EXPECT_EQ(list.AppendRow(), 4);
  EXPECT_EQ(list.RowCount(), 4);
  for (int column = 1; column <= 3; ++column)
    EXPECT_EQ(list.GetCellText(4, column), "");
  EXPECT_EQ(list.GetCellText(3, 3), "3,3");
  // A column added later gives every row an empty cell.
  list.AddColumn("d", 10);
  EXPECT_EQ(list.ColumnCount(), 4);
  EXPECT_EQ(list.GetCellText(1, 4), "");
  EXPECT_EQ(list.ColumnTitle(4), "d");
  EXPECT_EQ(list.ColumnWidth(4), 10);
}

TEST_F(ReportCellsTest, OutOfRangeCellsReadEmptyAndIgnoreWrites) {
  const std::pair<int, int> outside[] = {{0, 1}, {4, 1},  {-1, 2},   {1, 0},
                                         {1, 4}, {2, -3}, {100, 100}};
  for (const auto &[row, column] : outside) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    list.SetCellText(row, column, "x");
    EXPECT_EQ(list.GetCellText(row, column), "");
  }
  for (int row = 1; row <= 3; ++row)
    for (int column = 1; column <= 3; ++column)
      EXPECT_EQ(list.GetCellText(row, column), std::to_string(row) + "," + std::to_string(column));
  EXPECT_EQ(list.ColumnTitle(0), "");
  EXPECT_EQ(list.ColumnWidth(9), 0);
}

TEST_F(ReportCellsTest, DeleteRowMovesTheRowsBelowUpAndIgnoresMissingRows) {
  struct Case {
    int row;
    std::vector<std::string> firstColumn; // afterwards
  };
  const Case cases[] = {{0, {"1,1", "2,1", "3,1"}},  {4, {"1,1", "2,1", "3,1"}},
                        {-2, {"1,1", "2,1", "3,1"}}, {2, {"1,1", "3,1"}},
                        {1, {"2,1", "3,1"}},         {3, {"1,1", "2,1"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    ReportList copy;
    for (int column = 1; column <= 3; ++column)
      copy.AddColumn("t", 10);
    for (int row = 1; row <= 3; ++row) {
      copy.AppendRow();
      copy.SetCellText(row, 1, list.GetCellText(row, 1));
    }
    copy.DeleteRow(c.row);
    std::vector<std::string> firstColumn;
    for (int row = 1; row <= copy.RowCount(); ++row)
      firstColumn.push_back(copy.GetCellText(row, 1));
    EXPECT_EQ(firstColumn, c.firstColumn);
    EXPECT_EQ(copy.RepaintCount(), 0);
  }
}

TEST_F(ReportCellsTest, SelectionWithoutAViewFollowsTheRule) {
  EXPECT_EQ(list.SelectedRow(), 0);
  list.SelectRow(4); // no such row
  EXPECT_EQ(list.SelectedRow(), 0);
  list.SelectRow(3);
  list.AppendRow();
  list.SetCellText(3, 1, "changed");
  EXPECT_EQ(list.SelectedRow(), 3);
  list.DeleteRow(3);
  EXPECT_EQ(list.SelectedRow(), 3);
  list.Redraw();
  EXPECT_EQ(list.RepaintCount(), 1);
}

// ---- The table on the window.

using ReportViewTest = PackWindowTest;

std::vector<int> HighlightedRows(const ReportList &list) {
  std::vector<int> rows;
  for (const QModelIndex &index : ViewOf(list)->selectionModel()->selectedRows())
    rows.push_back(index.row() + 1);
  return rows;
}

TEST_F(ReportViewTest, HeaderColumnsAndLook) {
  QTableView *view = ViewOf(table);
  EXPECT_EQ(view->geometry(), QRect(30, 130, 740, 340));
  const int widths[] = {120, 100, 80, 80, 80, 80, 80, 100};
  const std::u16string_view titles[] = {u"视频名称", u"AV号",     u"播放次数", u"弹幕数量",
                                        u"评论数量", u"收藏次数", u"硬币数量", u"UP主"};
  ASSERT_EQ(view->model()->columnCount(), 8);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(view->columnWidth(c), widths[c]);
    EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(), Q(titles[c]));
  }
  EXPECT_TRUE(view->horizontalHeader()->isVisible());
  EXPECT_FALSE(view->showGrid());
  EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(view->wordWrap());
  EXPECT_EQ(view->textElideMode(), Qt::ElideRight);
}

TEST_F(ReportViewTest, LeftAndRightPressesOnRowsSelectPressesElsewhereDoNot) {
  AddRows(4);
  EXPECT_EQ(table.SelectedRow(), 0);
  struct Step {
    std::function<QPoint()> where;
    Qt::MouseButton button;
    int selected;
  };
  QTableView *view = ViewOf(table);
  const auto below = [&] { return view->viewport()->mapTo(view->window(), QPoint(50, 300)); };
  const auto header = [&] { return InWindow(view->horizontalHeader()); };
  const Step steps[] = {
      {[&] { return RowPoint(table, 2); }, Qt::LeftButton, 2},
      {[&] { return RowPoint(table, 4); }, Qt::RightButton, 4},
      {below, Qt::LeftButton, 4},
      {below, Qt::RightButton, 4},
      {header, Qt::LeftButton, 4},
      {[&] { return RowPoint(table, 1); }, Qt::LeftButton, 1},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    Click(table.widget(), steps[i].where(), steps[i].button);
    EXPECT_EQ(table.SelectedRow(), steps[i].selected);
    EXPECT_EQ(HighlightedRows(table), std::vector<int>{steps[i].selected});
  }
}

TEST_F(ReportViewTest, PressOnAnEmptyTableChangesNothing) {
  Click(table.widget(), InWindow(ViewOf(table)->viewport()));
  EXPECT_EQ(table.SelectedRow(), 0);
  EXPECT_TRUE(HighlightedRows(table).empty());
}

TEST_F(ReportViewTest, DeleteRowDropsTheHighlightButKeepsTheNumber) {
  AddRows(3);
  Click(table.widget(), RowPoint(table, 3));
  ASSERT_EQ(table.SelectedRow(), 3);
  const int repaints = table.RepaintCount();
  table.DeleteRow(3);
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.SelectedRow(), 3); // now past the last row
  EXPECT_TRUE(HighlightedRows(table).empty());
  EXPECT_EQ(table.RepaintCount(), repaints + 1); // it was in view
  EXPECT_EQ(ViewOf(table)->model()->rowCount(), 2);
  table.DeleteRow(3); // no such row any more
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.RepaintCount(), repaints + 1);
}

TEST_F(ReportViewTest, DeleteRowRepaintsOnlyWhenTheRowWasInView) {
  AddRows(100);
  const int repaints = table.RepaintCount();
  table.DeleteRow(90); // below the visible rows
  EXPECT_EQ(table.RepaintCount(), repaints);
  table.AppendRow(); // not yet shown: not in view either
  table.DeleteRow(table.RowCount());
  EXPECT_EQ(table.RepaintCount(), repaints);
  table.DeleteRow(1);
  EXPECT_EQ(table.RepaintCount(), repaints + 1);
  EXPECT_EQ(table.RowCount(), 98);
  EXPECT_EQ(ViewOf(table)->model()->rowCount(), 98);
  EXPECT_EQ(table.GetCellText(1, 1), "title 2");
}

// Counts the paint events that reach a widget.
class PaintCounter final : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

TEST_F(ReportViewTest, AppendRowAndSetCellTextNeverRepaintRedrawDoes) {
  AddRows(2);
  QTableView *view = ViewOf(table);
  PaintCounter counter;
  view->viewport()->installEventFilter(&counter);
  // Let the first paint and the delayed layout pass.
  EXPECT_SOON(counter.paints > 0);
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  counter.paints = 0;
  QAbstractItemModel *model = view->model();
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  const int repaints = table.RepaintCount();

  const int row = table.AppendRow();
  table.SetCellText(row, 1, "new title");
  table.SetCellText(1, 1, "rewritten");
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(changed.count() + inserted.count() + layout.count() + reset.count(), 0);
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(table.RepaintCount(), repaints);

  table.Redraw();
  EXPECT_EQ(table.RepaintCount(), repaints + 1);
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("new title"));
  EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("rewritten"));
  EXPECT_SOON(counter.paints > 0);
}

TEST_F(ReportViewTest, ManyRowsGetAVerticalScrollBar) {
  AddRows(5);
  QTableView *view = ViewOf(table);
  EXPECT_SOON(!view->verticalScrollBar()->isVisible());
  AddRows(40);
  EXPECT_SOON(view->verticalScrollBar()->isVisible());
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible()); // 720 of 740 pixels
}

// A title longer than its column is shown cut with an ellipsis, while the cell
// keeps the whole text: the rendered row equals a row holding the elided text.
TEST_F(ReportViewTest, LongTitleIsShownElidedAndKeptWhole) {
  const std::string title = Cp(u"一个非常非常长的视频标题，远远超过第一列的宽度 long title");
  const int row = table.AppendRow();
  table.SetCellText(row, 1, title);
  table.Redraw();
  QTableView *view = ViewOf(table);
  QCoreApplication::processEvents();
  const QRect cell = view->visualRect(view->model()->index(0, 0));
  const auto renderCell = [&] {
    view->viewport()->repaint();
    return view->viewport()->grab(cell).toImage();
  };
  const QImage shown = renderCell();
  EXPECT_EQ(table.GetCellText(1, 1), title);

  const QString whole = Q(u"一个非常非常长的视频标题，远远超过第一列的宽度 long title");
  bool matched = false;
  for (int width = cell.width(); width > cell.width() - 24 && !matched; --width) {
    const QString elided = view->fontMetrics().elidedText(whole, Qt::ElideRight, width);
    ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
    table.SetCellText(1, 1, Cp(elided));
    table.Redraw();
    matched = renderCell() == shown;
  }
  EXPECT_TRUE(matched) << "the cell does not show the title cut with an ellipsis";
}

} // namespace
} // namespace vexmoor::pack::testing
