#include "pack/timer.h"
#include "platform/files.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::Each;
using ::testing::ElementsAre;
using testing::Gbk;
using testing::VideoRecord;

class StartUpTest : public testing::SiteFixture {
protected:
  void TearDown() override {
    pack::OverrideTimerPeriod(0);
    SiteFixture::TearDown();
  }
};

// Every stored video is queried, one after the other, while the window is
// still hidden; only then is it shown, and the timer goes on from there.
TEST_F(StartUpTest, WindowStaysHiddenUntilFirstRefreshHasReturned) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "1|2|3|");
  std::mutex mutex;
  std::vector<bool> visibleAtRequest;
  m_site.SetHandler([&](const site::Request &request) {
    {
      // The program's thread is blocked in its download while this runs.
      std::lock_guard lock(mutex);
      visibleAtRequest.push_back(MainWindow.widget() != nullptr &&
                                 MainWindow.widget()->isVisible());
    }
    VideoRecord record;
    record.play = request.id + "00";
    return Reply::Xml(record.Xml());
  });
  pack::OverrideTimerPeriod(30);
  const int code = testing::RunProgram([&] {
    EXPECT_EQ(VideoTable.GetCellText(1, 3), "300");
    EXPECT_EQ(VideoTable.GetCellText(3, 3), "100");
    EXPECT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() >= 6; }))
        << "the refresh timer queries every row again";
  });
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  ASSERT_GE(visibleAtRequest.size(), 6u);
  EXPECT_THAT(std::vector<bool>(visibleAtRequest.begin(), visibleAtRequest.begin() + 3),
              Each(false));
  const std::vector<std::string> ids = RequestedIds();
  EXPECT_THAT(std::vector<std::string>(ids.begin(), ids.begin() + 6),
              ElementsAre("3", "2", "1", "3", "2", "1"));
}

TEST_F(StartUpTest, WindowHasItsSizePlaceAndControls) {
  testing::RunProgram([&] {
    QWidget *window = MainWindow.widget();
    EXPECT_EQ(window->size(), QSize(800, 500));
    // The design's window was fixed; it now opens at that size and grows.
    EXPECT_EQ(window->minimumSize(), QSize(800, 500)) << "never smaller than the design's";
    EXPECT_GT(window->maximumWidth(), 800);
    EXPECT_GT(window->maximumHeight(), 500);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->pos(), QPoint((work.width() - work.left() - 800) / 2,
                                    (work.height() - work.top() - 500) / 2));
    EXPECT_EQ(window->windowTitle(), "Vexmoor");
    const struct {
      const char *name;
      QRect geometry;
    } controls[] = {
        {"AvNumberLabel", {30, 50, 70, 50}}, {"AvNumberEdit", {120, 55, 200, 40}},
        {"AddButton", {350, 55, 80, 40}},    {"DeleteButton", {450, 55, 80, 40}},
        {"LogoPicture", {600, 35, 80, 80}},  {"VideoTable", {30, 130, 740, 340}},
    };
    for (const auto &control : controls) {
      auto *widget = window->findChild<QWidget *>(control.name);
      ASSERT_NE(widget, nullptr) << control.name;
      EXPECT_EQ(widget->geometry(), control.geometry) << control.name;
    }
    EXPECT_EQ(VideoTable.ColumnCount(), 8);
    const std::vector<std::pair<const char *, int>> columns = {
        {"视频名称", 120}, {"AV号", 100},    {"播放次数", 80}, {"弹幕数量", 80},
        {"评论数量", 80},  {"收藏次数", 80}, {"硬币数量", 80}, {"UP主", 100}};
    for (int column = 1; column <= 8; ++column) {
      EXPECT_EQ(VideoTable.ColumnTitle(column), Gbk(columns[column - 1].first));
      // The AV column fits its numbers and the uploader's its names, up to
      // the design's widths; the others keep theirs.
      if (column == 2 || column == 8) {
        EXPECT_GT(VideoTable.ColumnWidth(column), 20) << column;
        EXPECT_LE(VideoTable.ColumnWidth(column), columns[column - 1].second) << column;
      } else {
        EXPECT_EQ(VideoTable.ColumnWidth(column), columns[column - 1].second) << column;
      }
    }
  });
}

// A click dispatched while the window opens, before the handlers are
// registered, reaches no handler: "添加" then adds nothing and clears nothing.
TEST_F(StartUpTest, ClickBeforeHandlersAreRegisteredReachesNoHandler) {
  bool clickedEarly = false;
  auto *early = new QTimer;
  early->setInterval(1);
  QObject::connect(early, &QTimer::timeout, early, [&, early] {
    QWidget *window = MainWindow.widget();
    if (window == nullptr || !window->isVisible())
      return;
    early->stop();
    early->deleteLater();
    // Still inside the opening effect: the main loop has not been entered.
    EXPECT_EQ(QThread::currentThread()->loopLevel(), 0);
    AvNumberEdit.SetText("5");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    clickedEarly = true;
  });
  early->start();
  testing::RunProgram([&] {
    EXPECT_TRUE(clickedEarly);
    EXPECT_EQ(m_site.RequestCount(), 0u);
    EXPECT_EQ(AvNumberEdit.GetText(), "5");
    EXPECT_EQ(VideoTable.RowCount(), 0);
  });
}

// With no list the window opens at once; timer ticks then only redraw the
// empty table. Closing through the close button saves once and ends the loop.
TEST_F(StartUpTest, EmptyListOpensAtOnceAndCloseSavesEmptyFile) {
  pack::OverrideTimerPeriod(10);
  const int code = testing::RunProgram([&] {
    const int repaints = VideoTable.RepaintCount();
    EXPECT_TRUE(testing::WaitUntil([&] { return VideoTable.RepaintCount() >= repaints + 2; }));
    EXPECT_EQ(m_site.RequestCount(), 0u);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(MainWindow.widget(), nullptr) << "the window is gone after the close";
  EXPECT_TRUE(std::filesystem::exists(m_dir.File("zuvure.ini")));
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "");
}

// A save that fails as the window closes is told in a box, with the reason,
// the file and the rows, before the program ends; the old file stays whole.
TEST_F(StartUpTest, FailedSaveAtCloseIsToldInABox) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "1|2|");
  QString text;
  const int code = testing::RunProgram([&] {
    FailAtomicWriteStepForTests(AtomicWriteStep::kRename);
    testing::WhenModalOpens([&](QWidget *box) {
      text = testing::BoxText(box);
      EXPECT_EQ(box->windowTitle(), QString::fromUtf8("提示"));
      EXPECT_EQ(MainWindow.widget(), nullptr) << "told as the window has gone";
      testing::CloseBox(box);
    });
  });
  FailAtomicWriteStepForTests(AtomicWriteStep::kNone);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(text.startsWith(QString::fromUtf8(
      "观看列表没能保存。\n原因：列表文件无法写入。\n系统的说明：cannot replace ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString(m_dir.File("zuvure.ini"))));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\n1|2|")));
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "1|2|");
}

// A list file that is a link to nothing is not read; the rows added are not
// saved over it, and the box at the close says why in Chinese first.
TEST_F(StartUpTest, ARefusedListIsToldInABoxAtTheClose) {
  const std::string list = m_dir.File("zuvure.ini");
  std::filesystem::create_symlink(m_dir.File("gone"), list);
  m_site.SetHandler([](const site::Request &) { return Reply::Xml(VideoRecord{}.Xml()); });
  QString text;
  const int code = testing::RunProgram([&] {
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    testing::Settle();
    testing::WhenModalOpens([&](QWidget *box) {
      text = testing::BoxText(box);
      testing::CloseBox(box);
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(text.startsWith(QString::fromUtf8(
      "观看列表没能保存。\n原因：列表文件是一个链接，它指向的文件不存在。\n系统的说明：")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\n42|"))) << text.toStdString();
  EXPECT_TRUE(std::filesystem::is_symlink(list));
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("gone")));
}

} // namespace
} // namespace vexmoor
