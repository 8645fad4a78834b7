// A click on a milestone's notification, in the program run in-process on a
// private session bus: the window comes forward with the video's row
// selected.

#include "history/history_store.h"
#include "support/notification_recorder.h"
#include "support/program_driver.h"
#include "support/session_bus.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

using site::Reply;
using testing::VideoRecord;

class MilestoneClickTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    if (!m_bus.available())
      GTEST_SKIP() << "needs dbus-daemon";
    // Before anything in this process asks Qt for the session bus.
    m_bus.ExportToEnvironment();
    SiteFixture::SetUp();
    m_site.SetHandler([](const site::Request &request) {
      VideoRecord record;
      record.title = "视频" + request.id;
      record.play = request.id == "1" ? "10050" : "500";
      return Reply::Xml(record.Xml());
    });
    testing::WriteBytes(m_dir.File("zuvure.ini"), "2|1|3|");
    // Video 1 was seen below 1万 before this run.
    const Clock clock;
    auto store = history::Store::Open(m_dir.File(history::kHistoryFileName), clock, nullptr);
    ASSERT_TRUE(store);
    history::Observation seen;
    seen.av = "1";
    seen.time = clock.Now() - 3600;
    seen.figures = {9990, 20, 30, 40, 50, std::nullopt, std::nullopt};
    seen.title = "视频1";
    seen.uploader = "作者";
    ASSERT_TRUE(store->RecordOne(seen));
  }

  testing::SessionBus m_bus;
};

TEST_F(MilestoneClickTest, ClickingTheNotificationSelectsTheVideosRow) {
  testing::NotificationRecorder recorder(m_bus, testing::NotificationRecorder::Answer::ClickEach);
  ASSERT_TRUE(recorder.available());
  testing::RunProgram([&] {
    ASSERT_TRUE(testing::WaitUntil([&] { return recorder.Notifications().size() == 1; }, 20000));
    EXPECT_EQ(recorder.Notifications()[0].summary, "播放突破1万");
    EXPECT_TRUE(testing::WaitUntil([] { return VideoTable.SelectedRow() == 2; }, 20000))
        << "the row of video 1";
    EXPECT_TRUE(MainWindow.widget()->isVisible());
  });
  EXPECT_EQ(recorder.Notifications().size(), 1u) << "the other videos passed nothing";
}

} // namespace
} // namespace vexmoor
