// The real vexmoor binary under a private X server, checked as a desktop
// sees it: a window manager's pings and close requests, exposes, input that
// arrives while a query is slow.

#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "support/x_client.h"
#include "support/x_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using testing::VideoRecord;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

class DesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_x.available() || testing::FindProgram("xdotool").empty())
      GTEST_SKIP() << "needs Xvfb and xdotool";
    m_binary = m_dir.File("vexmoor");
    fs::copy_file(VEXMOOR_BINARY, m_binary);
    m_site.SetHandler([this](const site::Request &request) {
      ++m_entered;
      if (request.id == "404")
        return Reply::Xml("<info><error>no such doc</error></info>");
      if (request.id == m_heldId) {
        // Held until the test lets it go (or a minute, so nothing hangs).
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!m_release && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(5ms);
      }
      VideoRecord record;
      record.title = "video" + request.id;
      return Reply::Xml(record.Xml());
    });
  }
  void TearDown() override { m_release = true; }

  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"VEXMOOR_API_HOST", m_site.hostWithPort()},
            {"VEXMOOR_APP_KEY", testing::kTestAppKey},
            {"VEXMOOR_PAGE_HOST", "www.example.test"},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", m_x.display()},
            {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
  }
  std::string ListPath() const { return m_dir.File("zuvure.ini"); }
  std::string StartAndWait(ChildProcess &) {
    const std::string window = m_x.WaitForWindow("Vexmoor");
    EXPECT_FALSE(window.empty()) << "the window never showed";
    return window;
  }
  void TypeAndAdd(const std::string &window, const std::string &digits) {
    m_x.ClickAt(window, 220, 75);
    m_x.XDoTool({"type", "--delay", "20", digits});
    m_x.ClickAt(window, 390, 75);
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto &request : m_site.Requests())
      ids.push_back(request.id);
    return ids;
  }

  testing::XServer m_x;
  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::string m_binary;
  std::string m_heldId = "none";
  std::atomic<bool> m_release{false};
  std::atomic<int> m_entered{0}; // requests that reached the handler (the site
                                 // records a request only once it is answered)
  bool WaitForEntered(int n) const {
    for (int i = 0; i < 3000 && m_entered < n; ++i)
      std::this_thread::sleep_for(10ms);
    return m_entered >= n;
  }
};

// While a query waits for the site, the window answers the window manager's
// pings and keeps the input (typed digits, a click on "添加") for after the
// query, in order; no second query starts meanwhile. (Under Xvfb the
// translucent window keeps its pixels off screen, so exposes are checked
// offscreen, in the pack's tests.)
TEST_F(DesktopTest, WindowStaysAliveDuringASlowQuery) {
  testing::WriteBytes(ListPath(), "1|");
  m_heldId = "77";
  ChildProcess program({m_binary}, Env());
  const std::string window = StartAndWait(program);
  ASSERT_FALSE(window.empty());
  testing::XClient client(m_x.display());
  ASSERT_TRUE(client.connected());
  const std::uint32_t id = testing::WindowId(window);

  TypeAndAdd(window, "77");
  ASSERT_TRUE(WaitForEntered(2));
  TypeAndAdd(window, "55");
  EXPECT_TRUE(client.Ping(id, 10000)) << "no answer to the ping during the query";
  EXPECT_EQ(m_entered, 2) << "a second query started during the first";

  m_release = true;
  ASSERT_TRUE(m_site.WaitForRequests(3, 30s));
  EXPECT_THAT(Ids(), ::testing::ElementsAre("1", "77", "55"));
  ASSERT_TRUE(client.Ping(id, 10000));
  m_x.ClickAt(window, 778, 17);
  const ChildProcess::Result result = program.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(ListPath()), "55|77|1|");
}

} // namespace
} // namespace vexmoor
