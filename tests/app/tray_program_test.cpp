// The real binary's tray, seen from outside on a private display and session
// bus: with a tray host its item is registered, closing the window hides it
// while the program goes on, and the host's click on the item brings it back.
// Without a host there is no item, and closing ends the program.

#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/session_bus.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "support/x_client.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using testing::VideoRecord;
using namespace std::chrono_literals;

// Each test runs the built program as a child process on a private display and bus, with a local
// site server, and judges it by what shows outside: windows found by xdotool, objects on the bus,
// process state, exit code and the list file. The tray host is a second child, whose output says
// "ready" once it is up and "item " with a bus name once an item registers. Tests that want a host
// wait for "ready" before starting the program. Nothing calls back into the test, so WaitFor polls
// every 20 ms and asks once more at the deadline.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition())
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

class TrayProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, and gtest then leaves out the test body, so a machine
    // without these tools reports a skip and not a failure.
    if (!m_x.available() || !m_bus.available() || testing::FindProgram("xdotool").empty() ||
        testing::FindProgram("dbus-send").empty())
      GTEST_SKIP() << "needs Xvfb, xdotool, dbus-daemon and dbus-send";
    m_site.SetHandler([](const site::Request &request) {
      VideoRecord record;
      record.title = "video" + request.id;
      return Reply::Xml(record.Xml());
    });
    // Two rows, 2 before 1. Tests that end the program compare the file with these same bytes, so
    // a list saved short or in another order fails.
    testing::WriteBytes(m_dir.File("zuvure.ini"), "2|1|");
  }

  std::unique_ptr<ChildProcess> StartWatcher() {
    // The watcher gets the private bus's address, the same one StartProgram hands to the program;
    // on different buses the two could not find each other.
    auto watcher = std::make_unique<ChildProcess>(
        std::vector<std::string>{VEXMOOR_TRAY_WATCHER},
        std::map<std::string, std::optional<std::string>>{
            {"DBUS_SESSION_BUS_ADDRESS", m_bus.address()}, {"QT_QPA_PLATFORM", std::nullopt}});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do. A host that is never ready is recorded as a failure and the test goes on.
    EXPECT_TRUE(
        WaitFor([&] { return watcher->OutputSoFar().find("ready\n") != std::string::npos; }, 30s));
    return watcher;
  }

  std::unique_ptr<ChildProcess> StartProgram(std::vector<std::string> argv = {}) {
    const std::string binary = m_dir.File("vexmoor");
    // The program runs from the temporary directory, beside the zuvure.ini that SetUp wrote and
    // the tests read back. Its path goes in front of the caller's arguments as argv[0].
    testing::LinkOrCopy(VEXMOOR_BINARY, binary);
    argv.insert(argv.begin(), binary);
    return std::make_unique<ChildProcess>(argv, std::map<std::string, std::optional<std::string>>{
                                                    {"VEXMOOR_INTERFACE", "xml"},
                                                    {"VEXMOOR_API_HOST", m_site.hostWithPort()},
                                                    {"VEXMOOR_APP_KEY", testing::kTestAppKey},
                                                    {"VEXMOOR_PAGE_HOST", "www.example.test"},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"DISPLAY", m_x.display()},
                                                    {"DBUS_SESSION_BUS_ADDRESS", m_bus.address()},
                                                    {"XDG_CONFIG_HOME", m_dir.File("config")},
                                                    {"http_proxy", std::nullopt},
                                                    {"HTTP_PROXY", std::nullopt},
                                                    {"all_proxy", std::nullopt},
                                                    {"ALL_PROXY", std::nullopt}});
  }

  bool WindowVisible() const {
    // The search prints the matching window ids, so empty output counts as hidden. The ^ and $
    // keep out windows that merely have Vexmoor somewhere in their title.
    return !m_x.XDoTool({"search", "--onlyvisible", "--name", "^Vexmoor$"}).empty();
  }

  // The names on the bus, as dbus-send lists them.
  std::string BusNames() const {
    ChildProcess list({testing::FindProgram("dbus-send"), "--session", "--print-reply",
                       "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.ListNames"},
                      {{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()}});
    return list.Wait(10s).out;
  }

  // The host's click on the item (StatusNotifierItem.Activate), named as the watcher heard it.
  void ClickItem(ChildProcess &watcher) const {
    const std::string out = watcher.OutputSoFar();
    // The 5 steps over "item ". With "item :1.7" at the start of the output, at is 5 and the name
    // taken is ":1.7". Callers must have seen "item " in the output first: with nothing found,
    // npos + 5 wraps round to 4 and the name would be cut from the wrong place.
    const auto at = out.find("item ") + 5;
    const std::string item = out.substr(at, out.find('\n', at) - at);
    // With --print-reply dbus-send waits for the answer, so its exit code tells whether Activate
    // itself succeeded. The two zeros are the click's x and y.
    ChildProcess click({testing::FindProgram("dbus-send"), "--session", "--print-reply",
                        "--dest=" + item, "/StatusNotifierItem",
                        "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"},
                       {{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()}});
    const ChildProcess::Result clicked = click.Wait(10s);
    EXPECT_EQ(clicked.exitCode, 0) << item << ": " << clicked.err;
  }

  // Whether any connection on the bus exports a /StatusNotifierItem object.
  bool ItemExported() const {
    const std::string names = BusNames();
    // Looks for a quote followed by a colon, which begins a unique connection name; well-known
    // names are passed over, so a connection is not asked again under its other names. For ":1.5"
    // with its opening quote at 20 and closing quote at 25, the name starts at 21 and is 25 - 20 -
    // 1 = 4 characters long.
    for (std::size_t at = names.find("\":"); at != std::string::npos;
         at = names.find("\":", at + 1)) {
      const std::string name = names.substr(at + 1, names.find('"', at + 1) - at - 1);
      ChildProcess introspect({testing::FindProgram("dbus-send"), "--session", "--print-reply",
                               "--dest=" + name, "/",
                               "org.freedesktop.DBus.Introspectable.Introspect"},
                              {{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()}});
      // Introspecting "/" lists its child nodes by name. The quotes in the search text demand the
      // whole node name, so an interface such as org.kde.StatusNotifierItem does not match.
      if (introspect.Wait(10s).out.find("\"StatusNotifierItem\"") != std::string::npos)
        return true;
    }
    return false;
  }

  // The ChildProcess objects are locals of the test bodies, so they are destroyed before the
  // display, bus, site and directory that their processes use.
  testing::XServer m_x;
  testing::SessionBus m_bus;
  site::SiteServer m_site;
  testing::TempDir m_dir;
};

TEST_F(TrayProgramTest, WithATrayHostClosingHidesTheWindowAndAClickBringsItBack) {
  auto watcher = StartWatcher();
  auto program = StartProgram();
  const std::string window = m_x.WaitForMainWindow();
  ASSERT_FALSE(window.empty()) << program->Wait(2s).err;
  ASSERT_TRUE(
      WaitFor([&] { return watcher->OutputSoFar().find("item ") != std::string::npos; }, 20s))
      << watcher->OutputSoFar();
  // Also shows that this probe can find an item, which gives weight to its finding none in the
  // test without a host.
  EXPECT_TRUE(ItemExported());

  testing::XClient client(m_x.display());
  ASSERT_TRUE(client.connected());
  client.SendDeleteWindow(testing::WindowId(window));
  EXPECT_TRUE(WaitFor([&] { return !WindowVisible(); }, 10s));
  // Still running: the close ended nothing. (A process that ended stays a
  // zombie until waited for, so this asks the process's own state.)
  const std::string status =
      testing::ReadBytes("/proc/" + std::to_string(program->pid()) + "/stat");
  // The state letter follows the command name's closing parenthesis, as in "4711 (vexmoor) S", so
  // the search is tied to that field.
  EXPECT_EQ(status.find(") Z "), std::string::npos) << status;

  // The host's click brings the window back.
  ClickItem(*watcher);
  EXPECT_TRUE(WaitFor([&] { return WindowVisible(); }, 10s));

  program->Kill(SIGTERM);
  const ChildProcess::Result result = program->Wait(20s);
  // SIGTERM has to lead to an ordinary exit with code 0, not to death by the signal.
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "2|1|");
}

TEST_F(TrayProgramTest, MinimizedStartsInTheTrayWithTheWindowNotShown) {
  auto watcher = StartWatcher();
  auto program = StartProgram({"--minimized"});
  ASSERT_TRUE(
      WaitFor([&] { return watcher->OutputSoFar().find("item ") != std::string::npos; }, 30s))
      << program->OutputSoFar();
  // The item is registered from the loop, after the place where the window
  // would have been shown: it was not.
  EXPECT_FALSE(WindowVisible());
  ClickItem(*watcher);
  EXPECT_TRUE(WaitFor([&] { return WindowVisible(); }, 10s));
  program->Kill(SIGTERM);
  const ChildProcess::Result result = program->Wait(20s);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
}

TEST_F(TrayProgramTest, WithoutATrayHostThereIsNoItemAndClosingEndsTheProgram) {
  auto program = StartProgram();
  const std::string window = m_x.WaitForMainWindow();
  ASSERT_FALSE(window.empty()) << program->Wait(2s).err;
  EXPECT_FALSE(ItemExported());
  testing::XClient client(m_x.display());
  ASSERT_TRUE(client.connected());
  client.SendDeleteWindow(testing::WindowId(window));
  // No signal is sent here: the close alone has to end the program within the 20 s.
  const ChildProcess::Result result = program->Wait(20s);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "2|1|");
}

} // namespace
} // namespace vexmoor
