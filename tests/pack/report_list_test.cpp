/*
 * Checks a table of text cells first as plain data, with no widget behind it, and then as a
 * QTableView on a window. The first fixture fills a grid of three by three with texts that name
 * their own place, so a moved or overwritten cell is easy to tell. The later tests write through
 * the list's own methods and read the result back from the view, its model or rendered pixels.
 * Rows and columns count from 1 in the list and from 0 in the Qt model, so indexes shift by one
 * between them. Appended rows and new texts stay out of the model until a redraw, which is why
 * many tests call Redraw before they look.
 */
#include "pack_window.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>

namespace vexmoor::pack::testing {
namespace {

// A note with its text, tone and tooltip; the rest as a default note has it.
CellNote Note(std::string text, int tone, std::string toolTip) {
  // laterToolTip stays at its default here; the test that needs one assigns it to the returned
  // note.
  CellNote note;
  note.text = std::move(text);
  note.tone = tone;
  note.toolTip = std::move(toolTip);
  return note;
}

// ---- The cells, without any widget.

class ReportCellsTest : public ::testing::Test {
protected:
  // Leaves each cell holding its own row and column, so the cell in row 2, column 3 reads "2,3".
  void SetUp() override {
    for (const char *title : {"a", "b", "c"})
      list.AddColumn(title, 50);
    for (int row = 1; row <= 3; ++row) {
      // AppendRow returns the number of the new row. A mismatch ends SetUp at once, and gtest then
      // skips the test body, which relies on the full grid.
      ASSERT_EQ(list.AppendRow(), row);
      for (int column = 1; column <= 3; ++column)
        list.SetCellText(row, column, std::to_string(row) + "," + std::to_string(column));
    }
  }
  ReportList list;
};

TEST_F(ReportCellsTest, AppendRowNumbersRowsAndStartsThemEmpty) {
  // SetUp left three rows, so the next one is number 4.
  EXPECT_EQ(list.AppendRow(), 4);
  EXPECT_EQ(list.RowCount(), 4);
  for (int column = 1; column <= 3; ++column)
    EXPECT_EQ(list.GetCellText(4, column), "");
  // The last of the old cells shows that appending left the existing texts alone.
  EXPECT_EQ(list.GetCellText(3, 3), "3,3");
  // A column added later gives every row an empty cell.
  list.AddColumn("d", 10);
  EXPECT_EQ(list.ColumnCount(), 4);
  EXPECT_EQ(list.GetCellText(1, 4), "");
  EXPECT_EQ(list.ColumnTitle(4), "d");
  EXPECT_EQ(list.ColumnWidth(4), 10);
}

TEST_F(ReportCellsTest, OutOfRangeCellsReadEmptyAndIgnoreWrites) {
  // Each pair breaks the range 1 to 3 in at least one coordinate: 0 and 4 lie just past its ends,
  // the negative numbers and 100 further out.
  const std::pair<int, int> outside[] = {{0, 1}, {4, 1},  {-1, 2},   {1, 0},
                                         {1, 4}, {2, -3}, {100, 100}};
  for (const auto &[row, column] : outside) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    list.SetCellText(row, column, "x");
    EXPECT_EQ(list.GetCellText(row, column), "");
  }
  // Reads the whole grid again, since a write outside it could have landed in a valid cell: in
  // storage by rows of three, row 1, column 4 would be the place of row 2, column 1.
  for (int row = 1; row <= 3; ++row)
    for (int column = 1; column <= 3; ++column)
      EXPECT_EQ(list.GetCellText(row, column), std::to_string(row) + "," + std::to_string(column));
  // A missing column reads as an empty title and a width of 0.
  EXPECT_EQ(list.ColumnTitle(0), "");
  EXPECT_EQ(list.ColumnWidth(9), 0);
}

TEST_F(ReportCellsTest, DeleteRowMovesTheRowsBelowUpAndIgnoresMissingRows) {
  struct Case {
    int row;
    std::vector<std::string> firstColumn; // afterwards
  };
  // Rows 0, 4 and -2 do not exist and leave all three rows; the other cases remove the middle, the
  // first and the last row.
  const Case cases[] = {{0, {"1,1", "2,1", "3,1"}},  {4, {"1,1", "2,1", "3,1"}},
                        {-2, {"1,1", "2,1", "3,1"}}, {2, {"1,1", "3,1"}},
                        {1, {"2,1", "3,1"}},         {3, {"1,1", "2,1"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    // Each case works on a new list, so a delete in one case cannot shift the rows of the next.
    // Only the first column is filled, as that is enough to tell the rows apart.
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
    // Without a view no row is on screen, so a delete counts no repaint.
    EXPECT_EQ(copy.RepaintCount(), 0);
  }
}

TEST_F(ReportCellsTest, SelectionWithoutAViewFollowsTheRule) {
  EXPECT_EQ(list.SelectedRow(), 0);
  list.SelectRow(4); // no such row
  EXPECT_EQ(list.SelectedRow(), 0);
  // The selection of row 3 outlasts both an appended row and a new text in the selected row
  // itself.
  list.SelectRow(3);
  list.AppendRow();
  list.SetCellText(3, 1, "changed");
  EXPECT_EQ(list.SelectedRow(), 3);
  // Row 4 now moves up into place 3, so a selection kept by number alone would point at another
  // row. The delete resets it to 0, the value for no selection.
  list.DeleteRow(3);
  EXPECT_EQ(list.SelectedRow(), 0) << "after a delete no row is selected";
  // An explicit Redraw is counted even when there is no view to paint.
  list.Redraw();
  EXPECT_EQ(list.RepaintCount(), 1);
}

// Notes and dimming are kept beside the cells: they follow their row, never
// change a cell's text, and compose the row's tooltip.
TEST_F(ReportCellsTest, NotesAndDimmingTravelWithTheirRowAndLeaveTextsAlone) {
  // Row 2 gets a note and a dimming reason, row 3 a note only and row 1 neither, which gives the
  // tooltip cases below their combinations.
  list.SetCellNote(2, 3, Note("+5", 1, "since 09:00: +5"));
  list.SetRowDimmed(2, true, "no reply since 10:00");
  list.SetCellNote(3, 1, Note("", 0, "whole title"));
  list.SetCellNote(9, 1, Note("x", 0, "y")); // out of range: nothing
  list.SetRowDimmed(0, true, "z");
  // The note's "+5" is stored apart from the text, so the cell still reads as SetUp wrote it.
  EXPECT_EQ(list.GetCellText(2, 3), "2,3");

  struct Case {
    int row, column;
    std::string tip;
  };
  const Case cases[] = {
      {2, 3, "no reply since 10:00\nsince 09:00: +5"}, // reason, then the cell's own
      {2, 1, "no reply since 10:00"},                  // reason only
      {3, 1, "whole title"},                           // cell's own only
      {1, 1, ""},
      {9, 1, ""},
      {2, 0, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(list.CellToolTip(c.row, c.column), c.tip) << c.row << "," << c.column;

  // Rows 2 and 3 become rows 1 and 2, so their notes are now looked up one row higher than where
  // they were set.
  list.DeleteRow(1);
  EXPECT_TRUE(list.IsRowDimmed(1));
  EXPECT_EQ(list.GetCellNote(1, 3), (Note("+5", 1, "since 09:00: +5")));
  EXPECT_EQ(list.GetCellNote(2, 1).toolTip, "whole title");
  // The new row takes number 3, which the row with the "whole title" note had before the delete;
  // nothing of that row may show up here.
  EXPECT_EQ(list.AppendRow(), 3);
  EXPECT_FALSE(list.IsRowDimmed(3));
  EXPECT_EQ(list.CellToolTip(3, 1), "");
  list.AddColumn("d", 10); // a row with notes gets a note slot for the new column
  list.SetCellNote(1, 4, Note("n", 0, ""));
  EXPECT_EQ(list.GetCellNote(1, 4).text, "n");

  // With the flag off, the reason passed along is dropped and the earlier one is gone too, so the
  // tooltip is empty.
  list.SetRowDimmed(1, false, "ignored");
  EXPECT_FALSE(list.IsRowDimmed(1));
  EXPECT_EQ(list.CellToolTip(1, 1), "");
  list.Clear();
  EXPECT_EQ(list.GetCellNote(1, 3), CellNote{});
}

TEST_F(ReportCellsTest, ALaterToolTipIsMadeOnlyWhenRead) {
  // Puts the number of calls into the text itself, so the result tells which call made it. The
  // counter is mutable because Text is const.
  struct Counted final : LaterText {
    mutable int made = 0;
    std::string Text() const override {
      ++made;
      return "made " + std::to_string(made);
    }
  };
  // The test keeps its own pointer to read the counter after the note has been handed to the list.
  auto later = std::make_shared<Counted>();
  CellNote note = Note("+5", 1, "");
  // The note's plain tooltip is empty, which lets this later text take its place.
  note.laterToolTip = later;
  list.SetCellNote(2, 3, note);
  list.SetRowDimmed(2, true, "no reply");
  EXPECT_EQ(list.GetCellNote(2, 3).text, "+5");
  EXPECT_EQ(later->made, 0) << "setting and reading the note writes no tooltip";
  // The first read makes the text once, and it follows the dimming reason on a line of its own.
  EXPECT_EQ(list.CellToolTip(2, 3), "no reply\nmade 1");
  // The note now carries both kinds of tooltip. The count stays at 1 below, so the later text is
  // not even made when a plain one is present.
  note.toolTip = "own";
  list.SetCellNote(2, 3, note);
  EXPECT_EQ(list.CellToolTip(2, 3), "no reply\nown") << "a tooltip given wins";
  EXPECT_EQ(later->made, 1);
}

// ---- The table on the window.

using ReportViewTest = PackWindowTest;

// Asks the view's selection model instead of the list, so that tests can compare what is
// highlighted with what SelectedRow reports. Model rows start at 0, hence the 1 added to match the
// list's numbers.
std::vector<int> HighlightedRows(const ReportList &list) {
  std::vector<int> rows;
  for (const QModelIndex &index : ViewOf(list)->selectionModel()->selectedRows())
    rows.push_back(index.row() + 1);
  return rows;
}

TEST_F(ReportViewTest, HeaderColumnsAndLook) {
  QTableView *view = ViewOf(table);
  EXPECT_EQ(view->geometry(), QRect(30, 130, 740, 340));
  // The widths add up to 720, which fits the table's 740 pixels; the scroll bar test counts on it.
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
  // One whole row at a time matches the list, which knows a single selected row number.
  EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
  // Without wrapping, a long text stays on one line and is cut at its right end, as
  // LongTitleIsShownElidedAndKeptWhole checks in pixels.
  EXPECT_FALSE(view->wordWrap());
  EXPECT_EQ(view->textElideMode(), Qt::ElideRight);
}

TEST_F(ReportViewTest, LeftAndRightPressesOnRowsSelectPressesElsewhereDoNot) {
  AddRows(4);
  EXPECT_EQ(table.SelectedRow(), 0);
  struct Step {
    // A function, so that each point is worked out just before its press, from the layout at that
    // moment.
    std::function<QPoint()> where;
    Qt::MouseButton button;
    int selected;
  };
  QTableView *view = ViewOf(table);
  // With only four rows, a point 300 pixels down the viewport is meant to lie below the last one.
  // It is mapped to window coordinates, like the other points.
  const auto below = [&] { return view->viewport()->mapTo(view->window(), QPoint(50, 300)); };
  const auto header = [&] { return InWindow(view->horizontalHeader()); };
  // The steps build on each other: after row 4 is selected, three presses off the rows must leave
  // it so, and the last press shows that the selection can still move.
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
    // The highlight must agree with the list's number after every step, not only at the end.
    EXPECT_EQ(HighlightedRows(table), std::vector<int>{steps[i].selected});
  }
}

TEST_F(ReportViewTest, PressOnAnEmptyTableChangesNothing) {
  Click(table.widget(), InWindow(ViewOf(table)->viewport()));
  EXPECT_EQ(table.SelectedRow(), 0);
  EXPECT_TRUE(HighlightedRows(table).empty());
}

// A second delete must not take the row that moved into the place.
TEST_F(ReportViewTest, DeleteRowDropsTheHighlightAndTheSelection) {
  AddRows(3);
  Click(table.widget(), RowPoint(table, 3));
  ASSERT_EQ(table.SelectedRow(), 3);
  // Taken after the click, so that only repaints from the delete are counted.
  const int repaints = table.RepaintCount();
  table.DeleteRow(3);
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.SelectedRow(), 0);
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
  // One hundred rows are far more than the table can show, and the view is still at the top.
  table.DeleteRow(90); // below the visible rows
  EXPECT_EQ(table.RepaintCount(), repaints);
  table.AppendRow(); // not yet shown: not in view either
  // The row count is back at 100 after one delete and one append, so this takes the row just
  // added, which no redraw has shown yet.
  table.DeleteRow(table.RowCount());
  EXPECT_EQ(table.RepaintCount(), repaints);
  table.DeleteRow(1);
  EXPECT_EQ(table.RepaintCount(), repaints + 1);
  // 100 rows, less row 90, plus and less the appended one, less row 1, leave 98 in the list and in
  // the model.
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
    // Returning false passes the event on, so the widget still paints while it is counted.
    return false;
  }
};

TEST_F(ReportViewTest, AppendRowAndSetCellTextNeverRepaintRedrawDoes) {
  AddRows(2);
  QTableView *view = ViewOf(table);
  PaintCounter counter;
  // A table view paints its cells on its viewport, so the filter has to sit there and not on the
  // view.
  view->viewport()->installEventFilter(&counter);
  // Let the first paint and the delayed layout pass.
  EXPECT_SOON(counter.paints > 0);
  // Paints already queued must arrive before the counter goes back to zero, or they would be
  // counted against the calls under test.
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  counter.paints = 0;
  QAbstractItemModel *model = view->model();
  // These signals are how the model would tell the view of a new text, a new row or a full change,
  // each of which could cause a paint.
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
  // The list already holds three rows, while the model goes on reporting the two that were last
  // shown.
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(table.RepaintCount(), repaints);

  table.Redraw();
  EXPECT_EQ(table.RepaintCount(), repaints + 1);
  // One redraw brings in the appended row and both texts together; the list's row 3, column 1 is
  // index 2, 0 in the model.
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
  // Checked once the vertical bar is there, because that bar takes its width from the 20 pixels
  // the columns leave free.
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
  // Repaints at once and grabs only the cell, so two calls can be compared pixel by pixel.
  const auto renderCell = [&] {
    view->viewport()->repaint();
    return view->viewport()->grab(cell).toImage();
  };
  const QImage shown = renderCell();
  EXPECT_EQ(table.GetCellText(1, 1), title);

  const QString whole = Q(u"一个非常非常长的视频标题，远远超过第一列的宽度 long title");
  bool matched = false;
  // The width left for text depends on the style's margins, so the loop tries each width from the
  // full cell down to 23 pixels less: for a cell of 120 pixels, 120 to 97.
  for (int width = cell.width(); width > cell.width() - 24 && !matched; --width) {
    const QString elided = view->fontMetrics().elidedText(whole, Qt::ElideRight, width);
    // Makes sure the title is really cut at this width; an uncut title would match its own picture
    // and prove nothing.
    ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
    table.SetCellText(1, 1, Cp(elided));
    table.Redraw();
    // The cell now holds the cut text itself, so equal pictures mean that the long title was drawn
    // in just this form.
    matched = renderCell() == shown;
  }
  EXPECT_TRUE(matched) << "the cell does not show the title cut with an ellipsis";
}

// Renders one cell of the first row as it is on screen.
QImage RenderFirstCell(ReportList &table, int column) {
  QTableView *view = ViewOf(table);
  // Lets pending layout work finish first, so that the cell's rectangle and its picture belong to
  // the same state.
  QCoreApplication::processEvents();
  view->viewport()->repaint();
  return view->viewport()->grab(view->visualRect(view->model()->index(0, column - 1))).toImage();
}

// A text with line breaks is drawn whole on one line, each break as a mark,
// and cut only when it is wider than its column; its cell keeps the breaks.
TEST_F(ReportViewTest, LineBreaksAreDrawnAsMarksOnOneLine) {
  table.AppendRow();
  // Where the ink of the cell ends, from its left edge.
  const auto inkWidth = [&](const std::string &text) {
    // Overwrites the measured cell, so the stored text has to be checked before the next
    // measurement.
    table.SetCellText(1, 2, text);
    table.Redraw();
    const QImage shot = RenderFirstCell(table, 2);
    int right = 0;
    // Pixels darker than mid-grey count as ink, and the rightmost one gives the width: a last dark
    // pixel at x 9 makes 10, an empty cell 0.
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < 128)
          right = std::max(right, x + 1);
    return right;
  };
  const QFontMetrics metrics = ViewOf(table)->fontMetrics();
  struct Case {
    std::string stored;
    QString drawnLike;
  };
  // A CR LF pair gives one mark, and a lone LF or CR gives one as well, so the second text is
  // drawn as five characters.
  const Case cases[] = {{"12\n34", QString::fromUtf16(u"12\u23CE34")},
                        {"1\r\n2\r3", QString::fromUtf16(u"1\u23CE2\u23CE3")}};
  for (const auto &c : cases) {
    const int ink = inkWidth(c.stored);
    EXPECT_EQ(table.GetCellText(1, 2), c.stored);
    const int whole = metrics.horizontalAdvance(c.drawnLike);
    // The 6 pixels either way allow for the cell's margin and the blank edges of the glyphs.
    EXPECT_GT(ink, whole - 6) << c.stored << ": cut short";
    EXPECT_LE(ink, whole + 6) << c.stored;
    // The text must reach further than its form cut after two characters, such as "12...". This
    // call also replaces the cell's text, so it comes last.
    EXPECT_GT(ink, inkWidth(Cp(c.drawnLike.left(2)) + "...")) << c.stored;
  }
}

// A note is drawn after the figure in its tone, a dimmed row is drawn lighter,
// and both show in the cell's tooltip; neither changes what the cell holds.
TEST_F(ReportViewTest, NotesAndDimmedRowsAreDrawnAndExplained) {
  // Room for the figure and its whole note: a note is never drawn cut.
  std::vector<int> widths(std::size_t(table.ColumnCount()), 50);
  // The vector counts from 0, so index 2 is column 3, the one used below.
  widths[2] = 160;
  table.SetColumnWidths(widths);
  table.AppendRow();
  table.SetCellText(1, 3, "230145");
  table.Redraw();
  const QImage plain = RenderFirstCell(table, 3);

  table.SetCellNote(1, 3, Note(Cp(u"\u25B21,204"), 1, "24 h: +1,204"));
  table.Redraw();
  const QImage noted = RenderFirstCell(table, 3);
  EXPECT_NE(noted, plain);
  // The figure itself is where it was: the note starts to its right.
  const int figureWidth = ViewOf(table)->fontMetrics().horizontalAdvance(QStringLiteral("230145"));
  // Only the strip under the figure is compared, because the note changes the pixels to its right.
  EXPECT_EQ(noted.copy(0, 0, figureWidth, noted.height()),
            plain.copy(0, 0, figureWidth, plain.height()));
  bool green = false;
  for (int y = 0; y < noted.height() && !green; ++y)
    for (int x = figureWidth; x < noted.width() && !green; ++x) {
      const QColor c = noted.pixelColor(x, y);
      // A grey pixel has equal channels and cannot pass, so it takes a clearly green one, 30 above
      // both red and blue.
      green = c.green() > c.red() + 30 && c.green() > c.blue() + 30;
    }
  EXPECT_TRUE(green) << "a rise is not drawn in its tone";

  // The lowest grey value stands for the strength of the text: the paler the text, the higher it
  // is.
  const auto darkest = [](const QImage &image) {
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        least = std::min(least, qGray(image.pixel(x, y)));
    return least;
  };
  // An empty note removes the old one, so that dimming is the only difference from the plain
  // picture.
  table.SetCellNote(1, 3, {});
  table.SetRowDimmed(1, true, "no reply");
  table.Redraw();
  EXPECT_GT(darkest(RenderFirstCell(table, 3)), darkest(plain) + 40);
  // The model hands the dimming reason out as the tooltip, while the display text stays the bare
  // figure.
  const QModelIndex index = ViewOf(table)->model()->index(0, 2);
  EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), QStringLiteral("no reply"));
  EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QStringLiteral("230145"));
}

} // namespace
} // namespace vexmoor::pack::testing
