// The real vexmoor binary under a private X server, checked as a desktop
// sees it: a window manager's pings and close requests, exposes, input that
// arrives while a query is slow.

#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/history_file.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "support/x_client.h"
#include "support/x_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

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
    if (!m_x->available() || testing::FindProgram("xdotool").empty())
      GTEST_SKIP() << "needs Xvfb and xdotool";
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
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
    return {{"VEXMOOR_INTERFACE", "xml"},
            {"VEXMOOR_API_HOST", m_site.hostWithPort()},
            {"VEXMOOR_APP_KEY", testing::kTestAppKey},
            {"VEXMOOR_PAGE_HOST", "www.example.test"},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", m_x->display()},
            {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
  }
  std::string ListPath() const { return m_dir.File("zuvure.ini"); }
  std::string StartAndWait(ChildProcess &program) {
    const std::string window = m_x->WaitForMainWindow();
    if (window.empty()) {
      const ChildProcess::Result result = program.Wait(std::chrono::seconds(2));
      ADD_FAILURE() << "the window never showed; exited " << result.exited << " code "
                    << result.exitCode << " signal " << result.signal << "; " << result.err;
    }
    return window;
  }
  void TypeAndAdd(const std::string &window, const std::string &digits) {
    m_x->ClickAt(window, 220, 75);
    m_x->XDoTool({"type", "--delay", "20", digits});
    m_x->ClickAt(window, 390, 75);
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto &request : m_site.Requests())
      ids.push_back(request.id);
    return ids;
  }

  std::unique_ptr<testing::XServer> m_x = std::make_unique<testing::XServer>();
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
  testing::XClient client(m_x->display());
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
  m_x->ClickAt(window, 778, 17);
  const ChildProcess::Result result = program.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(ListPath()), "55|77|1|");
}

// However the run ends, the row just added is in the file: a signal ends it
// through the close path (exit status 0), a lost display as Qt exits.
TEST_F(DesktopTest, OtherEndsOfARunKeepTheListInTheFile) {
  const struct {
    const char *how;
    int signal; // 0: the display goes away
    int exitCode;
  } cases[] = {{"SIGTERM", SIGTERM, 0},
               {"SIGINT", SIGINT, 0},
               {"SIGHUP", SIGHUP, 0},
               {"display lost", 0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    m_x = std::make_unique<testing::XServer>(); // a display of its own for each end
    ASSERT_TRUE(m_x->available());
    testing::WriteBytes(ListPath(), "1|2|");
    const std::size_t before = m_site.RequestCount();
    ChildProcess program({m_binary}, Env());
    const std::string window = StartAndWait(program);
    ASSERT_FALSE(window.empty());
    TypeAndAdd(window, "42");
    ASSERT_TRUE(m_site.WaitForRequests(before + 3, 30s));
    // An added row is kept once the site has answered it, which its figures
    // in the history show.
    ASSERT_TRUE(testing::WaitForRecordedVideos(m_dir.File("vexmoor-history.sqlite3"), 3));
    // A ping round trip later the loop has gone past the add.
    testing::XClient client(m_x->display());
    ASSERT_TRUE(client.Ping(testing::WindowId(window), 10000));
    if (c.signal != 0)
      program.Kill(c.signal);
    else
      m_x->Stop();
    const ChildProcess::Result result = program.Wait(30s);
    EXPECT_TRUE(result.exited) << "signal " << result.signal
                               << (result.timedOut ? ", timed out" : "") << "\n"
                               << result.err;
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(testing::ReadBytes(ListPath()), "42|1|2|") << result.err;
  }
}

// A close request from the window manager while a box is open reaches the
// main window: the box goes, the list is saved and the program ends with 0.
TEST_F(DesktopTest, CloseRequestWhileABoxIsOpenEndsTheProgram) {
  testing::WriteBytes(ListPath(), "1|2|");
  ChildProcess program({m_binary}, Env());
  const std::string window = StartAndWait(program);
  ASSERT_FALSE(window.empty());
  TypeAndAdd(window, "404");
  ASSERT_FALSE(m_x->WaitForWindow("提示").empty()) << "no box for the unknown video";
  testing::XClient client(m_x->display());
  client.SendDeleteWindow(testing::WindowId(window));
  const ChildProcess::Result result = program.Wait(30s);
  EXPECT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(ListPath()), "1|2|") << "saved on the way out";
  EXPECT_THAT(Ids(), ::testing::ElementsAre("2", "1", "404"));
}

// An installed copy cannot write beside itself: its list lives in the user's
// data directory, made on the first save; --where says which file it is.
TEST_F(DesktopTest, ReadOnlyInstallKeepsTheListInTheDataDirectory) {
  testing::TempDir data;
  auto env = Env();
  env["XDG_DATA_HOME"] = data.path() + "/share";
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    // Root writes anywhere; run as an ordinary user as a real user would.
    const std::string setpriv = testing::FindProgram("setpriv");
    if (setpriv.empty())
      GTEST_SKIP() << "needs setpriv to drop root";
    prefix = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    fs::permissions(data.path(), fs::perms::all);
  }
  const auto where = [&] {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {m_binary, "--where"});
    ChildProcess program(argv, env);
    return program.Wait().out;
  };
  fs::permissions(m_dir.path(), fs::perms::all);
  EXPECT_EQ(where(), ListPath() + "\n") << "a directory that can be written keeps the list";

  fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  if (geteuid() != 0)
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string listFile = data.path() + "/share/vexmoor/zuvure.ini";
  EXPECT_EQ(where(), listFile + "\n");

  std::vector<std::string> argv = prefix;
  argv.push_back(m_binary);
  ChildProcess program(argv, env);
  const std::string window = StartAndWait(program);
  ASSERT_FALSE(window.empty());
  TypeAndAdd(window, "42");
  ASSERT_TRUE(m_site.WaitForRequests(1, 30s));
  ASSERT_TRUE(
      testing::WaitForRecordedVideos(data.path() + "/share/vexmoor/vexmoor-history.sqlite3", 1));
  testing::XClient client(m_x->display());
  ASSERT_TRUE(client.Ping(testing::WindowId(window), 10000));
  m_x->ClickAt(window, 778, 17);
  const ChildProcess::Result result = program.Wait(30s);
  fs::permissions(m_dir.path(), fs::perms::owner_all);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(listFile), "42|");
  EXPECT_FALSE(fs::exists(ListPath()));
  // The history lives beside the list from the first run on.
  EXPECT_TRUE(fs::exists(data.path() + "/share/vexmoor/vexmoor-history.sqlite3")) << result.err;
  EXPECT_EQ(fs::status(data.path() + "/share/vexmoor").permissions() & fs::perms::all,
            fs::perms::owner_all);
}

// Under a window manager: the order of the list survives two restarts, and
// the window, resized to 1100 x 700, opens at that size the next time.
TEST_F(DesktopTest, OrderSurvivesRestartsAndTheWindowResizes) {
  const std::string openbox = testing::FindProgram("openbox");
  if (openbox.empty())
    GTEST_SKIP() << "needs openbox";
  ChildProcess manager({openbox}, {{"DISPLAY", m_x->display()}});
  testing::XClient client(m_x->display());
  ASSERT_TRUE(client.WaitForWindowManager(30000)) << "openbox never took a window in";
  testing::WriteBytes(ListPath(), "3|2|1|");
  const auto geometry = [&](const std::string &window) {
    return m_x->XDoTool({"getwindowgeometry", window});
  };
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const std::size_t before = m_site.RequestCount();
    ChildProcess program({m_binary}, Env());
    const std::string window = StartAndWait(program);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(m_site.WaitForRequests(before + 3, 30s));
    const std::vector<std::string> ids = Ids();
    EXPECT_THAT(
        std::vector<std::string>(ids.begin() + long(before), ids.begin() + long(before) + 3),
        ::testing::ElementsAre("1", "2", "3"))
        << "the rows come back in the order they were shown";
    if (run == 0) {
      EXPECT_THAT(geometry(window), ::testing::HasSubstr("800x500"));
      m_x->XDoTool({"windowsize", "--sync", window, "1100", "700"});
      EXPECT_THAT(geometry(window), ::testing::HasSubstr("1100x700"));
    } else {
      EXPECT_THAT(geometry(window), ::testing::HasSubstr("1100x700")) << "remembered";
    }
    program.Kill(SIGTERM); // the close path: the list and the window's settings are saved
    const ChildProcess::Result result = program.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.signal << " " << result.err;
    EXPECT_EQ(testing::ReadBytes(ListPath()), "3|2|1|");
  }
  manager.Kill(SIGTERM);
}

} // namespace
} // namespace vexmoor
