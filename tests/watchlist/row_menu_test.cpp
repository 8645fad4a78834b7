// The history in the window: growth beside the figures after refreshes, the
// right-click menu on a row, the chart window and the CSV export, in the real
// program against the loopback site (offscreen).

#include "history/history.h"
#include "pack/timer.h"
#include "platform/codepage.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "watchlist/row_menu.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QLineSeries>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace vexmoor {
namespace {

using site::Reply;
using testing::Gbk;
using ::testing::HasSubstr;
using testing::VideoRecord;

// Runs the whole program inside `RunProgram` and works it with mouse clicks, then checks the
// table, the menu, the chart window and the saved CSV. The fixture's site makes plays a function
// of how often a video was asked, so tests can work out the figure they expect from the number of
// queries. Menu items are picked by `PickFromMenu`, and file dialogs are answered by handlers
// registered with `WhenModalOpens`. Both must be armed before the click that opens the menu or
// dialog.
QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

// The table shows the list in reverse: the file "1|2|" puts video 2 in row 1 and video 1 in row 2.
// Keep this in mind when reading row numbers below, as a test on row 1 expects av2.
class RowMenuTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    // Plays grow by 7 with every query of a video; the danmaku stay.
    m_site.SetHandler([this](const site::Request &request) {
      VideoRecord record;
      record.title = "视频" + request.id + ", \"引号\"";
      // The counter is read before it is raised, so the first reply says 1000, the second 1007 and
      // the third 1014. After n queries the latest figure is 1000 + 7 * (n - 1).
      record.play = std::to_string(1000 + 7 * m_queries[request.id == "1" ? 0 : 1]++);
      return Reply::Xml(record.Xml());
    });
    testing::WriteBytes(m_dir.File("zuvure.ini"), "1|2|");
  }
  void TearDown() override {
    // The period override outlives a test, so it is reset here, which also covers a test that
    // stopped at a failed assertion.
    pack::OverrideTimerPeriod(0);
    SiteFixture::TearDown();
  }

  // Right-clicks the row through the window system and picks a menu item
  // (1-based) once the menu is up; the menu's texts are kept.
  void PickFromMenu(int row, int item) {
    // Started before the right-click, because callers read `m_menuTexts` as soon as this method
    // returns: the item has to be picked while the click is still being handled.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, item] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (menu == nullptr || !menu->isVisible())
        return;
      // Stopped before the item is clicked, since that click may open a dialog with an event loop
      // of its own, where another tick would look for a menu again. `deleteLater` is used because
      // this runs inside the timer's own signal.
      poll->stop();
      poll->deleteLater();
      // A test may open the menu twice; without this the texts of both would pile up.
      m_menuTexts.clear();
      for (QAction *action : menu->actions())
        m_menuTexts << action->text();
      // Turns the 1-based item into an index: item 2 is the chart, 3 the CSV export and 6 the
      // delete.
      QAction *action = menu->actions().value(item - 1);
      // `actionGeometry` is relative to the menu, so the click goes to the menu's own window and
      // not to the main one.
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        menu->actionGeometry(action).center());
    });
    poll->start();
    QTest::mouseClick(MainWindow.widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      testing::RowCentre(row));
  }

  // Entry 0 counts queries for video 1, which is row 2; entry 1 counts those for any other id.
  // Atomic because the site's handler raises them while the test body reads them.
  std::atomic<int> m_queries[2] = {0, 0};
  QStringList m_menuTexts;
};

TEST_F(RowMenuTest, RefreshesDrawGrowthBesideTheFiguresNotInThem) {
  pack::OverrideTimerPeriod(40);
  testing::RunProgram([&] {
    ASSERT_TRUE(testing::WaitUntil([&] { return m_queries[0] >= 3; }));
    // A mark needs an earlier sample to compare with, and the reply has to reach the table first,
    // so the query count alone is not enough to go by.
    ASSERT_TRUE(testing::WaitUntil([&] { return !VideoTable.GetCellNote(2, 3).text.empty(); }));
    // The timer keeps refreshing: compare at a moment when no reply is on its way.
    EXPECT_TRUE(testing::WaitUntil([&] {
      // The count is read before and after the cell. With 3 queries the cell must say 1014; if
      // another query came in between, or its reply is not yet drawn, the check fails and is tried
      // again.
      const int queries = m_queries[0];
      const std::string plays = VideoTable.GetCellText(2, 3);
      return plays == std::to_string(1000 + 7 * (queries - 1)) && m_queries[0] == queries;
    })) << "the cell keeps the figure";
    const pack::CellNote note = VideoTable.GetCellNote(2, 3);
    // The amount is left open because refreshes go on during these checks.
    EXPECT_THAT(Cp936ToUtf8(note.text), ::testing::MatchesRegex("▲[0-9,]+"));
    EXPECT_GT(note.tone, 0);
    EXPECT_THAT(Cp936ToUtf8(note.toolTip), HasSubstr("上次刷新以来"));
    EXPECT_THAT(Cp936ToUtf8(note.toolTip), HasSubstr("：+7"));
    EXPECT_THAT(Cp936ToUtf8(note.toolTip), HasSubstr("首次记录以来"));
    EXPECT_THAT(Cp936ToUtf8(note.toolTip), HasSubstr("今日新增："));
    EXPECT_THAT(Cp936ToUtf8(note.toolTip), HasSubstr("每小时播放："));
    // The site gives 20 danmaku in each reply, and a difference of zero leaves the note empty
    // instead of showing a zero.
    EXPECT_EQ(VideoTable.GetCellNote(2, 4).text, "") << "danmaku did not grow";
    EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(2, 1)),
                HasSubstr("视频1, \"引号\"\nUP主：作者"));
  });
}

TEST_F(RowMenuTest, RightClickSelectsTheRowAndOpensItsChart) {
  testing::RunProgram([&] {
    PickFromMenu(2, 2);
    EXPECT_EQ(m_menuTexts, QStringList({Q("打开页面"), Q("历史图表…"), Q("导出CSV…"), Q("复制链接"),
                                        Q("复制BV号"), Q("删除")}));
    EXPECT_EQ(VideoTable.SelectedRow(), 2);
    QWidget *chart = nullptr;
    ASSERT_TRUE(testing::WaitUntil([&] {
      chart = MainWindow.widget()->findChild<QWidget *>("ChartWindow");
      return chart != nullptr && chart->isVisible();
    }));
    EXPECT_THAT(chart->windowTitle().toStdString(), HasSubstr("历史图表 - av1 视频1"));
    auto *view = chart->findChild<QChartView *>("ChartView");
    ASSERT_NE(view, nullptr);
    // `value(0)` gives null for an empty list, so a chart without series fails the next assertion
    // and does not crash.
    auto *line = qobject_cast<QLineSeries *>(view->chart()->series().value(0));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count(), 1) << "one query so far";
    EXPECT_EQ(line->at(0).y(), 1000);
    auto *figure = chart->findChild<QComboBox *>("ChartFigure");
    ASSERT_EQ(figure->count(), 7) << "the five figures, likes and shares";
    EXPECT_EQ(figure->itemText(5), Q("点赞数量"));
    EXPECT_EQ(figure->itemText(6), Q("分享次数"));
    EXPECT_EQ(figure->itemText(0), Q("播放次数"));
    // Choosing another figure refills the same series, so `line` stays valid: its only point goes
    // from 1000 to 20.
    figure->setCurrentIndex(1);
    EXPECT_EQ(line->at(0).y(), 20) << "danmaku";
    for (int i = 1; i <= 4; ++i)
      EXPECT_NE(chart->findChild<QAbstractButton *>(QStringLiteral("ChartRange%1").arg(i)),
                nullptr);
    // The same row again raises the same window.
    PickFromMenu(2, 2);
    // The chart is still open at this point, so a second window would make the count 2.
    EXPECT_EQ(MainWindow.widget()->findChildren<QWidget *>("ChartWindow").size(), 1);
    chart->close();
  });
}

TEST_F(RowMenuTest, AnOpenChartTakesTheNextRoundsSamples) {
  // Each reading a second later: every round's samples have times of their own.
  std::atomic<std::int64_t> now{1'700'000'000};
  // The first reading is 1700000001, the next 1700000002, and so on. `now` is captured by
  // reference and therefore declared outside `RunProgram`, so that it lasts as long as the program
  // runs.
  m_seams.clock = Clock([&now] { return now.fetch_add(1) + 1; });
  // The changed clock has to be handed over before the program starts.
  testing::SetProgramSeams(m_seams);
  testing::RunProgram([&] {
    PickFromMenu(1, 2);
    QWidget *chart = nullptr;
    ASSERT_TRUE(testing::WaitUntil([&] {
      chart = MainWindow.widget()->findChild<QWidget *>("ChartWindow");
      return chart != nullptr && chart->isVisible();
    }));
    auto *line = qobject_cast<QLineSeries *>(
        chart->findChild<QChartView *>("ChartView")->chart()->series().value(0));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count(), 1);
    // The query at the start gave the point 1000. Round 1 adds 1007 as the second point and round
    // 2 adds 1014 as the third, all on the series found above, without reopening the chart.
    for (int round = 1; round <= 2; ++round) {
      RefreshAllVideos(testing::Program());
      EXPECT_TRUE(testing::WaitUntil([&] { return line->count() == round + 1; }))
          << "round " << round << ": " << line->count() << " points";
      EXPECT_EQ(line->at(line->count() - 1).y(), 1000 + 7 * round);
    }
    chart->close();
  });
}

// Ctrl-click two rows, right-click one of them: one chart, a line each.
TEST_F(RowMenuTest, SeveralSelectedRowsOpenOneChartWithALineEach) {
  testing::RunProgram([&] {
    QWindow *window = MainWindow.widget()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, testing::RowCentre(1));
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, testing::RowCentre(2));
    EXPECT_EQ(VideoTable.SelectedRows(), (std::vector<int>{1, 2}));
    auto *table = qobject_cast<QAbstractItemView *>(VideoTable.widget());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2) << "both highlighted";
    // Row 1 is already part of the selection, so the right-click leaves it alone.
    PickFromMenu(1, 2);
    EXPECT_EQ(VideoTable.SelectedRows(), (std::vector<int>{1, 2})) << "the menu kept both";
    QWidget *chart = nullptr;
    ASSERT_TRUE(testing::WaitUntil([&] {
      chart = MainWindow.widget()->findChild<QWidget *>("ChartWindow");
      return chart != nullptr && chart->isVisible();
    }));
    EXPECT_EQ(chart->windowTitle(), Q("历史图表 - 2个视频"));
    QChart *plot = chart->findChild<QChartView *>("ChartView")->chart();
    QStringList names;
    for (QAbstractSeries *series : plot->series())
      if (qobject_cast<QLineSeries *>(series) != nullptr)
        names << series->name();
    // The names follow the table from top to bottom, so video 2 comes first.
    EXPECT_EQ(names, QStringList({Q("视频2, \"引号\""), Q("视频1, \"引号\"")}));
    EXPECT_TRUE(plot->legend()->isVisible());
    auto *increments = chart->findChild<QAbstractButton *>("ChartIncrements");
    ASSERT_NE(increments, nullptr);
    EXPECT_EQ(increments->text(), Q("增量"));
    EXPECT_EQ(chart->findChild<QAbstractButton *>("ChartTotals")->text(), Q("总量"));
    QTest::mouseClick(increments, Qt::LeftButton);
    // Adds one for a visible area series whose upper edge has points; hidden or empty ones add
    // nothing.
    int bars = 0;
    for (QAbstractSeries *series : plot->series())
      if (auto *area = qobject_cast<QAreaSeries *>(series); area != nullptr && area->isVisible())
        bars += area->upperSeries()->count() > 0;
    EXPECT_EQ(bars, 2) << "the increments as bars, for each video";
    // A Shift-click selects the rows between; a plain click one again.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, testing::RowCentre(2));
    // The plain click on row 2 set the starting point, so this selects upwards; the rows are still
    // reported in ascending order.
    QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier, testing::RowCentre(1));
    EXPECT_EQ(VideoTable.SelectedRows(), (std::vector<int>{1, 2}));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, testing::RowCentre(1));
    EXPECT_EQ(VideoTable.SelectedRows(), (std::vector<int>{1}));
    chart->close();
  });
}

TEST_F(RowMenuTest, ExportSavesTheRowsHistoryWithAByteOrderMark) {
  const std::string path = m_dir.File("out.csv");
  testing::RunProgram([&] {
    testing::WhenModalOpens([&](QWidget *box) {
      auto *dialog = qobject_cast<QFileDialog *>(box);
      ASSERT_NE(dialog, nullptr);
      EXPECT_THAT(dialog->selectedFiles().value(0).toStdString(), HasSubstr("av2-history.csv"));
      dialog->selectFile(QString::fromStdString(path));
      // `accept` is protected in `QFileDialog` but public in `QDialog`. The call through the base
      // class compiles and, being virtual, still runs the file dialog's own version.
      static_cast<QDialog *>(dialog)->accept();
    });
    PickFromMenu(1, 3);
    EXPECT_EQ(VideoTable.SelectedRow(), 1);
  });
  const std::string csv = testing::ReadBytes(path);
  // Saved for people: Chinese headers and local times "YYYY-MM-DD HH:MM:SS".
  EXPECT_THAT(csv, ::testing::StartsWith("\xEF\xBB\xBF"
                                         "AV号,时间,最后看到,播放次数,"));
  // The whole text must match, so this row is the last line and ends in CRLF. The title holds a
  // comma and quotes, so it is wrapped in quotes and its own are doubled. The two columns after 50
  // have no value and stay empty.
  EXPECT_THAT(csv, ::testing::MatchesRegex(
                       "(.|\r|\n)*\r\n2,[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},"
                       "[^,]+,1000,20,30,40,50,,,\"视频2, \"\"引号\"\"\",作者\r\n"));
}

// The dialog opens where the last CSV went, not in the home folder again.
TEST_F(RowMenuTest, ExportOpensInTheLastFolder) {
  std::filesystem::create_directory(m_dir.File("csv"));
  const std::string first = m_dir.File("csv") + "/first.csv";
  testing::RunProgram([&] {
    QStringList offered;
    for (const std::string &chosen : {first, m_dir.File("csv") + "/second.csv"}) {
      // `chosen` is copied because the handler runs later, when the dialog opens; `offered` is
      // shared to collect both suggestions.
      testing::WhenModalOpens([&offered, chosen](QWidget *box) {
        auto *dialog = qobject_cast<QFileDialog *>(box);
        ASSERT_NE(dialog, nullptr);
        // Noted before `selectFile` replaces the suggestion.
        offered << dialog->selectedFiles().value(0);
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog *>(dialog)->accept();
      });
      PickFromMenu(1, 3);
      // The first dialog must be gone before the next round, or the new handler could meet the old
      // one.
      testing::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; });
    }
    ASSERT_EQ(offered.size(), 2);
    EXPECT_FALSE(offered[0].startsWith(QString::fromStdString(m_dir.File("csv"))));
    // Only the folder is remembered: the name is again the suggested one, not first.csv.
    EXPECT_EQ(offered[1].toStdString(), m_dir.File("csv") + "/av2-history.csv");
  });
  EXPECT_THAT(testing::ReadBytes(first), ::testing::StartsWith("\xEF\xBB\xBF"));
}

TEST_F(RowMenuTest, DeleteFromTheMenuRemovesTheRow) {
  testing::RunProgram([&] {
    // Video 2 was in row 1, so video 1 moves up and column 2 of that row now reads 1.
    PickFromMenu(1, 6);
    EXPECT_EQ(VideoTable.RowCount(), 1);
    EXPECT_EQ(VideoTable.GetCellText(1, 2), "1");
  });
}

TEST(SuggestedCsvNameTest, KeepsTheNameInItsFolder) {
  EXPECT_EQ(SuggestedCsvName("170001"), "av170001-history.csv");
  // Slashes become underscores while dots stay, so an odd entry cannot lead the suggested name
  // into another folder.
  EXPECT_EQ(SuggestedCsvName("../x/y"), "av.._x_y-history.csv");
}

} // namespace
} // namespace vexmoor
