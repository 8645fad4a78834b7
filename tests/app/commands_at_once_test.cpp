// A person's commands do not wait for the round in progress: a delete and
// its undo act at once, an add asks its one query between two of the round's
// requests.

#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "watchlist/program_parts.h"
#include "window/controls.h"

#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;

class CommandsAtOnceTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    // Each reply takes a while, so that a round is long enough to act in.
    m_site.SetHandler([this](const site::Request &request) {
      testing::VideoRecord record;
      record.title = "视频" + request.id;
      Reply reply = Reply::Xml(record.Xml());
      reply.delay = m_slow ? 150ms : 0ms;
      return reply;
    });
    testing::WriteBytes(m_dir.File("zuvure.ini"), "8|7|6|5|4|3|2|1|");
  }
  void TearDown() override {
    m_slow = false;
    SiteFixture::TearDown();
  }
  // F5, and the round has begun.
  void StartSlowRound() {
    m_slow = true;
    m_site.ClearRequests();
    QTest::keyClick(VideoTable.widget(), Qt::Key_F5);
    ASSERT_TRUE(testing::Program().refreshing);
  }
  std::atomic<bool> m_slow{false};
};

TEST_F(CommandsAtOnceTest, ADeleteAndItsUndoDoNotWaitForTheRound) {
  testing::RunProgram([&] {
    StartSlowRound();
    VideoTable.SelectRow(3);
    VideoTable.ExtendSelection(5, false);
    QTest::keyClick(VideoTable.widget(), Qt::Key_Delete);
    EXPECT_TRUE(testing::Program().refreshing) << "the round goes on";
    EXPECT_EQ(AvColumn(), (std::vector<std::string>{"1", "2", "4", "6", "7", "8"}));
    QTest::keyClick(VideoTable.widget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(testing::Program().refreshing);
    EXPECT_EQ(AvColumn(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    ASSERT_TRUE(testing::WaitUntil([] { return !testing::Program().refreshing; }, 10000));
    for (int row = 1; row <= 8; ++row)
      EXPECT_EQ(VideoTable.GetCellText(row, 1), testing::Gbk("视频" + std::to_string(row)));
  });
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "8|7|6|5|4|3|2|1|");
}

TEST_F(CommandsAtOnceTest, AnAddAsksBetweenTwoRequestsOfTheRound) {
  testing::RunProgram([&] {
    StartSlowRound();
    ASSERT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() >= 2; }));
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    ASSERT_TRUE(testing::WaitUntil([] { return VideoTable.RowCount() == 9; }, 10000));
    EXPECT_TRUE(testing::Program().refreshing) << "added while the round goes on";
    ASSERT_TRUE(testing::WaitUntil([] { return !testing::Program().refreshing; }, 10000));
  });
  const std::vector<std::string> ids = RequestedIds();
  const auto added = std::find(ids.begin(), ids.end(), "42");
  ASSERT_NE(added, ids.end());
  EXPECT_LT(added - ids.begin(), 4) << ::testing::PrintToString(ids);
  // The round asked every row once, the add's query among them.
  EXPECT_EQ(ids.size(), 9u) << ::testing::PrintToString(ids);
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "42|8|7|6|5|4|3|2|1|");
}

} // namespace
} // namespace vexmoor
