// The collector (the real binary, no display) on the JSON interface against
// the sample site: the settings dialog's file holds for it; `--add UID:MID`
// goes to it, and it follows the uploader, adds their newest videos at the
// end of the list and keeps them in vexmoor-uploaders.txt; a second follow is
// refused; a restart adds nothing twice.

#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "sample_site/uploaders.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace vexmoor {
namespace {

using testing::ChildProcess;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class CollectorWebTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    site::SampleSiteOptions options;
    options.requireCookie = true;
    options.keepAlive = true;
    m_sample = std::make_unique<site::SampleSite>(std::move(*videos), options);
    m_site.SetKeepAlive(true);
    m_site.SetHandler([this](const site::Request &request) { return m_sample->Answer(request); });
    testing::WriteBytes(List(), "170001|");
  }
  std::string List() const { return m_dir.File("zuvure.ini"); }
  std::map<std::string, std::optional<std::string>> Env() const {
    std::map<std::string, std::optional<std::string>> env = Base();
    for (const auto &[name, value] : m_env)
      env[name] = value;
    return env;
  }
  std::map<std::string, std::optional<std::string>> Base() const {
    return {{"VEXMOOR_WEB_API", m_site.Url("")},
            {"VEXMOOR_REFRESH_SECONDS", std::nullopt},
            {"VEXMOOR_PAGE_HOST", m_site.hostWithPort()},
            {"VEXMOOR_INTERFACE", std::nullopt},
            {"VEXMOOR_NOTIFY", "0"},
            {"XDG_RUNTIME_DIR", m_runtime.path()},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
  }
  std::unique_ptr<ChildProcess> StartCollector() {
    auto collector =
        std::make_unique<ChildProcess>(std::vector<std::string>{m_binary, "--collect"}, Env());
    EXPECT_TRUE(Poll([&] { return collector->ErrorSoFar().find("刷新了") != std::string::npos; }))
        << collector->ErrorSoFar();
    return collector;
  }
  ChildProcess::Result Run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{m_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess(argv, Env()).Wait(60s);
  }
  static bool Poll(const std::function<bool()> &condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  // The list's entries, first row first (the file holds the last row first).
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    const std::string bytes = testing::ReadBytes(List());
    for (std::size_t at = 0, bar; (bar = bytes.find('|', at)) != std::string::npos; at = bar + 1)
      rows.insert(rows.begin(), bytes.substr(at, bar - at));
    return rows;
  }

  testing::TempDir m_dir;
  testing::TempDir m_runtime;
  site::SiteServer m_site;
  std::unique_ptr<site::SampleSite> m_sample;
  std::string m_binary;
  std::map<std::string, std::optional<std::string>> m_env; // over the base
};

TEST_F(CollectorWebTest, TheSettingsFileHoldsAndAVariableSetWins) {
  testing::WriteBytes(m_dir.File("vexmoor-settings.ini"), "refresh_seconds=240\n");
  auto collector = StartCollector();
  EXPECT_THAT(collector->ErrorSoFar(), HasSubstr("每 240 秒一轮"));
  collector->Kill(SIGTERM);
  EXPECT_EQ(collector->Wait(10s).exitCode, 0);

  m_env["VEXMOOR_REFRESH_SECONDS"] = "90";
  collector = StartCollector();
  EXPECT_THAT(collector->ErrorSoFar(), HasSubstr("每 90 秒一轮"));
  collector->Kill(SIGTERM);
  EXPECT_EQ(collector->Wait(10s).exitCode, 0);
}

// A collector piped into a log reader that quits (`| head`, a pager gone)
// still ends in order at SIGTERM, its last line having nowhere to go: a
// broken pipe does not kill it.
TEST_F(CollectorWebTest, TheCollectorOutlivesTheReaderOfItsLog) {
  auto collector = StartCollector();
  collector->CloseError();
  collector->Kill(SIGTERM);
  const ChildProcess::Result result = collector->Wait(10s);
  EXPECT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(testing::ReadBytes(List()), "170001|");
}

TEST_F(CollectorWebTest, TheCollectorFollowsAnUploaderTypedOnTheCommandLine) {
  auto collector = StartCollector();
  const ChildProcess::Result followed = Run({"--add", "https://space.bilibili.com/3810021"});
  EXPECT_EQ(followed.exitCode, 0) << followed.out << followed.err;
  EXPECT_THAT(followed.out, HasSubstr("已关注 UID:3810021"));
  ASSERT_TRUE(Poll([&] { return Rows().size() == 11; })) << testing::ReadBytes(List());
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows.front(), "170001");
  EXPECT_EQ(rows[1], "114514000000003") << "the newest ten, after the rows there were";
  EXPECT_EQ(rows.back(), "114514000000012");
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].size(), 15u) << rows[i];
  EXPECT_THAT(testing::ReadBytes(m_dir.File("vexmoor-uploaders.txt")), HasSubstr("3810021"));

  const ChildProcess::Result again = Run({"--add", "UID:3810021"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_THAT(again.err, HasSubstr("已经关注了这位UP主"));

  collector->Kill(SIGTERM);
  EXPECT_EQ(collector->Wait(10s).exitCode, 0);
  // The next collector checks them again: nothing is added twice. It may
  // check before its first round is told.
  const int searches = m_sample->uploaders().Searches();
  collector = StartCollector();
  ASSERT_TRUE(Poll([&] { return m_sample->uploaders().Searches() > searches; }));
  collector->Kill(SIGTERM);
  EXPECT_EQ(collector->Wait(10s).exitCode, 0) << collector->ErrorSoFar();
  EXPECT_EQ(Rows(), rows);
}

} // namespace
} // namespace vexmoor
