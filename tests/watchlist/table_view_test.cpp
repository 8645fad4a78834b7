// The table for daily use, driven as a person would: sorting by a header,
// commands on the row selected in a sorted view, the keyboard, the filter.

#include "pack/table_extras.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"
#include "window/table_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::Gbk;
using testing::VideoRecord;

// Every test starts with the same four videos, whose play counts differ, and with an xdg-open
// script that records addresses. The helpers drive the program through window coordinates and key
// events. VideoTable counts rows and columns from 1, while Qt's header sections count from 0, so
// the helpers convert.
class TableViewTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    // Plays 500, hidden, 9000 and 70 for the videos 1 to 4.
    m_site.SetHandler([](const site::Request &request) {
      VideoRecord record;
      record.title = "视频" + request.id;
      const char *plays[] = {"500", "--", "9000", "70"};
      const int id = std::atoi(request.id.c_str());
      // The range is checked before the array is read: id 3 takes plays[2], "9000". An id outside
      // 1 to 4, or one that is no number (atoi gives 0), gets "1".
      record.play = id >= 1 && id <= 4 ? plays[id - 1] : "1";
      return Reply::Xml(record.Xml());
    });
    // The script appends its first argument as a line to the file "opened", so a test can read
    // which address the program asked to open without a browser starting.
    const std::string opener = m_dir.File("xdg-open");
    testing::WriteBytes(opener,
                        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + m_dir.File("opened") + "\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    m_oldPath = std::getenv("PATH");
    // The test's directory goes first so that its xdg-open is found before the system's. The rest
    // of PATH stays, so other programs are still found.
    setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
    // The file runs from the last row to the first, so "4|3|2|1|" loads with video 1 on top.
    testing::WriteBytes(m_dir.File("zuvure.ini"), "4|3|2|1|"); // rows 1, 2, 3, 4
  }
  void TearDown() override {
    setenv("PATH", m_oldPath.c_str(), 1);
    SiteFixture::TearDown();
  }
  static QTableView *View() { return qobject_cast<QTableView *>(VideoTable.widget()); }
  static void ClickHeader(int column) {
    QHeaderView *header = View()->horizontalHeader();
    // Column 3 is section 2. The point lies 10 pixels inside the section's left edge, in viewport
    // coordinates, and is then mapped to the window's.
    const QPoint at(header->sectionViewportPosition(column - 1) + 10, header->height() / 2);
    testing::ClickWindowAt(header->viewport()->mapTo(header->window(), at));
  }
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sent to the window rather than to the table, so the key goes wherever the focus is and
    // shortcuts take part.
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key(key), modifiers);
  }
  std::string Opened() const { return testing::ReadBytes(m_dir.File("opened")); }
  std::string m_oldPath;
};

TEST_F(TableViewTest, HeaderSortsTheViewByValueHiddenLastNeverTheFile) {
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.RowCount(), 4);
    ClickHeader(3);
    // ViewOrder lists the list's row numbers from the top of the screen down. Clicks on one header
    // go round three states: ascending, descending, unsorted.
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(4, 1, 3, 2)) << "70, 500, 9000, hidden";
    ClickHeader(3);
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(3, 1, 4, 2)) << "hidden stays last";
    ClickHeader(3);
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(1, 2, 3, 4)) << "the list's own order";
    EXPECT_THAT(AvColumn(), ElementsAre("1", "2", "3", "4"));

    // Commands act on the row the person selected on screen.
    ClickHeader(3);
    // This click starts the round again, ascending, so screen row 1 shows list row 4. SelectedRow
    // answers with the list row, not the screen row.
    testing::ClickWindowAt(testing::RowCentre(1)); // 70 plays: video 4
    EXPECT_EQ(VideoTable.SelectedRow(), 4);
    Key(Qt::Key_Return);
    // The script runs as a process of its own, so its output has to be waited for.
    ASSERT_TRUE(testing::WaitUntil([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), "http://www.example.test/video/av4\n");
    testing::ClickWindowAt(testing::RowCentre(3)); // 9000 plays: video 3
    testing::ClickWindowAt(testing::CentreOf(DeleteButton.widget()));
    // The list keeps its own order under the sort. With video 3 gone, video 4 moves up to list row
    // 3, which is why the view order below begins with 3.
    EXPECT_THAT(AvColumn(), ElementsAre("1", "2", "4"));
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(3, 1, 2)) << "70, 500, hidden";
  });
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "4|2|1|");
  // Column 3, way 0 (the plain value), not descending: the sort that was on when the program
  // ended.
  EXPECT_THAT(testing::ReadBytes(m_dir.File("vexmoor-window.ini")),
              ::testing::HasSubstr("sort=3,0,0"))
      << "the sort is remembered";
}

// A figure column sorts by its 24-hour growth (way 1) or by today's
// increment (way 2), fastest first, rows without either last.
TEST_F(TableViewTest, FigureColumnsSortByGrowthOrByTodaysIncrement) {
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.RowCount(), 4);
    // One entry for each row, with no value where nothing is known. The two arrays rank the rows
    // differently and lack a value in different rows, so reading the wrong amount would show in
    // the order.
    const std::optional<std::int64_t> day[] = {10, 300, std::nullopt, 20};
    const std::optional<std::int64_t> today[] = {50, 1, 7, std::nullopt};
    for (int row = 1; row <= 4; ++row) {
      pack::CellNote note;
      note.amount = day[row - 1];
      note.otherAmount = today[row - 1];
      VideoTable.SetCellNote(row, 3, note);
    }
    VideoTable.SortBy({3, 1, true});
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(2, 4, 1, 3)) << "by 24-hour growth";
    VideoTable.SortBy({3, 2, true});
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(1, 3, 2, 4)) << "by today's increment";
  });
}

// The growth sorts chosen from the header's menu: fastest first, the same
// choice again turns the order round, and the header says which sort is on.
TEST_F(TableViewTest, GrowthSortsFromTheMenuPutTheFastestFirst) {
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.RowCount(), 4);
    const std::optional<std::int64_t> day[] = {10, 300, std::nullopt, 20};
    const std::optional<std::int64_t> today[] = {50, 1, 7, std::nullopt};
    for (int row = 1; row <= 4; ++row) {
      pack::CellNote note;
      note.amount = day[row - 1];
      note.otherAmount = today[row - 1];
      VideoTable.SetCellNote(row, 3, note);
    }
    QHeaderView *header = View()->horizontalHeader();
    // Opens the header's menu with a right click and picks the entry with this label. The timer
    // starts before the click, so the choice is made even if the click does not return until the
    // menu closes.
    const auto choose = [&](const QString &label) {
      auto *poll = new QTimer;
      poll->setInterval(5);
      QObject::connect(poll, &QTimer::timeout, poll, [poll, label] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
          return;
        // Stopped before the entry is clicked, so that events handled during the click cannot run
        // this a second time.
        poll->stop();
        poll->deleteLater();
        for (QAction *action : menu->actions())
          if (action->text() == label)
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
      });
      poll->start();
      const QPoint at(header->sectionViewportPosition(2) + 10, header->height() / 2);
      QTest::mouseClick(MainWindow.widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                        header->viewport()->mapTo(header->window(), at));
      testing::WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    };
    const QString byDay = QStringLiteral("按24小时增长排序");
    const QString byToday = QStringLiteral("按今日新增排序");
    // The steps build on each other: each starts from the sort the one before left. Choosing byDay
    // again turns 300, 20, 10 into 10, 20, 300, rows 1, 4, 2, and row 3 without a value stays
    // last. The final header click leaves the growth sort for plain values, ascending.
    const struct Step {
      QString chosen; // empty: a click on the header
      std::vector<int> order;
      const char *header;
      Qt::SortOrder indicator;
    } steps[] = {
        {byDay, {2, 4, 1, 3}, "播放·24h", Qt::DescendingOrder},
        {byDay, {1, 4, 2, 3}, "播放·24h", Qt::AscendingOrder},
        {byDay, {2, 4, 1, 3}, "播放·24h", Qt::DescendingOrder},
        {byToday, {1, 3, 2, 4}, "播放·今日", Qt::DescendingOrder},
        {byToday, {2, 3, 1, 4}, "播放·今日", Qt::AscendingOrder},
        {{}, {4, 1, 3, 2}, "播放次数", Qt::AscendingOrder},
    };
    for (const Step &step : steps) {
      SCOPED_TRACE(step.chosen.isEmpty() ? std::string("header") : step.chosen.toStdString());
      if (step.chosen.isEmpty())
        ClickHeader(3);
      else
        choose(step.chosen);
      EXPECT_EQ(VideoTable.ViewOrder(), step.order);
      EXPECT_EQ(View()->model()->headerData(2, Qt::Horizontal).toString(),
                QString::fromUtf8(step.header));
      EXPECT_TRUE(header->isSortIndicatorShown());
      EXPECT_EQ(header->sortIndicatorSection(), 2);
      EXPECT_EQ(header->sortIndicatorOrder(), step.indicator);
    }
  });
}

TEST_F(TableViewTest, TheKeyboardMovesCopiesFiltersAndRefreshes) {
  testing::RunProgram([&] {
    QWidget *table = VideoTable.widget();
    // Bounded, so a table that Tab never reaches fails the assertion below instead of looping for
    // ever.
    for (int i = 0; i < 8 && !table->hasFocus(); ++i)
      Key(Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus()) << "Tab reaches the table";
    // Each step moves on from the row the last one selected. The first Down, with nothing selected
    // yet, lands on row 1, and a page is longer than the four rows.
    const struct {
      int key;
      int selected;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2},     {Qt::Key_End, 4},   {Qt::Key_Up, 3},
                 {Qt::Key_Home, 1}, {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 1}};
    for (const auto &step : steps) {
      Key(step.key);
      EXPECT_EQ(VideoTable.SelectedRow(), step.selected) << step.key;
    }
    // PageUp left row 1 selected, so its cells are copied, separated by tabs.
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("视频1\t1\t500\t20\t30\t40\t50\t作者"));

    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(VideoFilterBox.IsShown());
    QTest::keyClicks(VideoFilterBox.widget(), QStringLiteral("3"));
    // Row 1 holds a 30 among its figures, as the copied text shows, and is still filtered out: the
    // filter does not match that figure.
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(3));
    EXPECT_EQ(VideoTable.SelectedRow(), 0) << "the hidden selection is no selection";
    // Escape closes the box and drops its filter too, so all rows return.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(VideoFilterBox.IsShown());
    EXPECT_THAT(VideoTable.ViewOrder(), ElementsAre(1, 2, 3, 4));

    // Counted just before the key, so only later requests satisfy the wait: at least one for each
    // of the four videos.
    const std::size_t before = m_site.RequestCount();
    Key(Qt::Key_F5);
    EXPECT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() >= before + 4; }))
        << "F5 refreshes now";
  });
}

TEST_F(TableViewTest, FiguresReadGroupedAndTheirCellsStayPlain) {
  // Replaces the handler from SetUp before the program starts, so every video reports the same
  // long figure.
  m_site.SetHandler([](const site::Request &) {
    VideoRecord record;
    record.play = "74155187";
    return Reply::Xml(record.Xml());
  });
  testing::RunProgram([&] {
    EXPECT_EQ(VideoTable.GetCellText(1, 3), "74155187");
    EXPECT_EQ(VideoTable.ShownText(1, 3), "74,155,187");
    EXPECT_TRUE(VideoTable.RightAligned(3));
    VideoTable.SetWanYi(true);
    // 74155187 / 10000 is 7415.5187, shown with one decimal. Only the shown text changes; the cell
    // text below keeps all its digits.
    EXPECT_EQ(VideoTable.ShownText(1, 3), "7415.5万");
    EXPECT_EQ(VideoTable.GetCellText(1, 3), "74155187");
  });
}

} // namespace
} // namespace vexmoor
