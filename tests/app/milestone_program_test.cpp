// Milestones as a person meets them: the real binary, its window run under
// the offscreen platform against the loopback site, a private session bus
// with a recording notification service. A video that passes 1万 plays
// between two runs raises one notification; the next run tells it no more;
// with no service on the bus the program runs as ever.

#include "history/history_store.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/notification_recorder.h"
#include "support/session_bus.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using ::testing::HasSubstr;
using testing::VideoRecord;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

class MilestoneProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_bus.available())
      GTEST_SKIP() << "needs dbus-daemon";
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    m_site.SetHandler([this](const site::Request &request) {
      VideoRecord record;
      record.title = "视频" + request.id;
      record.play = std::to_string(m_plays.load());
      record.coins = std::to_string(m_coins.load());
      return Reply::Xml(record.Xml());
    });
    testing::WriteBytes(m_dir.File("zuvure.ini"), "9|");
  }

  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"VEXMOOR_API_HOST", m_site.hostWithPort()},
            {"VEXMOOR_APP_KEY", testing::kTestAppKey},
            {"VEXMOOR_INTERFACE", "xml"},
            {"VEXMOOR_NOTIFY", std::nullopt},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"DBUS_SESSION_BUS_ADDRESS", m_bus.address()},
            {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
  }
  // The first run only records: the video is seen below the mark.
  void RecordOnce() {
    ChildProcess program({m_binary, "--print-table"}, Env());
    const auto result = program.Wait();
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  // The latest plays the history holds of the video.
  std::optional<std::int64_t> RecordedPlays() {
    const Clock clock;
    auto store = history::Store::Open(m_dir.File(history::kHistoryFileName), clock, nullptr);
    if (!store)
      return std::nullopt;
    const auto latest = store->LatestSamples("9", 1);
    return latest.empty() ? std::nullopt : latest.front().figures[0];
  }
  // The window's run, ended by an end signal once `until` holds.
  ChildProcess::Result RunWindowUntil(const std::function<bool()> &until) {
    ChildProcess program({m_binary}, Env());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!until() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    program.Kill(SIGTERM);
    const ChildProcess::Result result = program.Wait();
    EXPECT_TRUE(result.exited) << "signal " << result.signal << ": " << result.err;
    return result;
  }

  testing::SessionBus m_bus;
  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::atomic<int> m_plays{9'990};
  std::atomic<int> m_coins{50};
  std::string m_binary;
};

TEST_F(MilestoneProgramTest, APassedMarkIsToldOnceEver) {
  testing::NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  RecordOnce();
  EXPECT_TRUE(recorder.Notifications().empty()) << "a first sighting tells nothing";

  m_plays = 10'050;
  auto result = RunWindowUntil([&] { return !recorder.Notifications().empty(); });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  auto told = recorder.Notifications();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].appName, "Vexmoor");
  EXPECT_EQ(told[0].summary, "播放突破1万");
  EXPECT_EQ(told[0].body, "av9 视频9");
  EXPECT_THAT(told[0].actions, ::testing::Contains("default"));

  // A restart: plays still past 1万 and growing, and now coins pass 1万 too.
  // Only the coins are told.
  m_plays = 10'100;
  m_coins = 10'000;
  result = RunWindowUntil([&] { return recorder.Notifications().size() >= 2; });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  told = recorder.Notifications();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].summary, "投币突破1万");
  EXPECT_EQ(RecordedPlays(), 10'100);
}

TEST_F(MilestoneProgramTest, NoServiceOnTheBusChangesNothing) {
  RecordOnce();
  m_plays = 10'050;
  const auto result = RunWindowUntil([&] { return RecordedPlays() == 10'050; });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(RecordedPlays(), 10'050);
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "9|");
}

TEST_F(MilestoneProgramTest, TurnedOffTellsNothing) {
  testing::NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  RecordOnce();
  m_plays = 10'050;
  auto env = Env();
  env["VEXMOOR_NOTIFY"] = "0";
  ChildProcess program({m_binary}, env);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (RecordedPlays() != 10'050 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  // The milestone is kept as told by then (it was written with the sample):
  // a later run with notifications on tells nothing either.
  program.Kill(SIGTERM);
  EXPECT_EQ(program.Wait().exitCode, 0);
  m_plays = 10'060;
  const auto result = RunWindowUntil([&] { return RecordedPlays() == 10'060; });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(recorder.Notifications().empty());
}

} // namespace
} // namespace vexmoor
