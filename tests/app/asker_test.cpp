// One asker a list, between real processes: the collector (the real binary,
// with no display) against its own loopback site, a window in this process
// against another, so that what each asks is seen apart; the command line's
// --status, --add and --remove through whichever asks, or on the file.

#include "app/single_instance.h"
#include "app/startup.h"
#include "support/child_process.h"
#include "support/held_write_lock.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "watchlist/program_parts.h"
#include "window/controls.h"
#include "window/refresh_status.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/wait.h>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

// Runs this process's loop until `condition` holds; false at the deadline.
bool PollUntil(const std::function<bool()> &condition, std::chrono::milliseconds within = 20s) {
  const QDeadlineTimer deadline(within);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

class AskerTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    // The list sits beside the executable: a copy of its own in the test's directory.
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    // Every query of a video shows its plays one higher, on either site.
    for (site::SiteServer *site : {&m_site, &m_collectorSite})
      site->SetHandler([this](const site::Request &request) {
        testing::VideoRecord record;
        record.title = "视频" + request.id;
        record.play = std::to_string(1000 + m_queries++);
        return Reply::Xml(record.Xml());
      });
    testing::WriteBytes(List(), "3|2|1|");
  }
  void TearDown() override {
    m_collector.reset();
    unsetenv("XDG_RUNTIME_DIR");
    SiteFixture::TearDown();
  }

  std::string List() const { return m_dir.File("zuvure.ini"); }

  // The real binary, with no display of any kind, asking the collector's site.
  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"VEXMOOR_API_HOST", m_collectorSite.hostWithPort()},
            {"VEXMOOR_APP_KEY", testing::kTestAppKey},
            {"VEXMOOR_INTERFACE", "xml"},
            {"VEXMOOR_NOTIFY", "0"},
            {"XDG_RUNTIME_DIR", m_runtime.path()},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
  }
  ChildProcess::Result Run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{m_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess program(argv, Env());
    // The loop runs meanwhile: the window of this process may be the one that answers.
    PollUntil(
        [&] {
          program.ErrorSoFar(); // its pipes drained as it writes
          ::siginfo_t info{};
          return ::waitid(P_PID, id_t(program.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 info.si_pid != 0;
        },
        60s);
    return program.Wait();
  }
  void StartCollector() {
    m_collector =
        std::make_unique<ChildProcess>(std::vector<std::string>{m_binary, "--collect"}, Env());
  }
  bool CollectorSaid(const std::string &text, std::chrono::milliseconds within = 20s) {
    return PollUntil([&] { return m_collector->ErrorSoFar().find(text) != std::string::npos; },
                     within);
  }
  // Rounds the collector has told of.
  int CollectorRounds() {
    const std::string &err = m_collector->ErrorSoFar();
    int rounds = 0;
    for (std::size_t at = err.find("刷新了"); at != std::string::npos;
         at = err.find("刷新了", at + 1))
      ++rounds;
    return rounds;
  }
  // The window follows the collector that holds the list.
  WindowClaim Follow() const {
    WindowClaim claim;
    claim.listPath = List();
    claim.followSocket = SingleInstance::SocketPath(List());
    return claim;
  }
  static std::string PlaysOfRow(int row) { return VideoTable.GetCellText(row, 3); }
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(VideoTable.widget(), Qt::Key(key), modifiers);
  }

  testing::TempDir m_runtime;
  site::SiteServer m_collectorSite;
  std::string m_binary;
  std::atomic<int> m_queries{0};
  std::unique_ptr<ChildProcess> m_collector;
};

TEST_F(AskerTest, TheCollectorRecordsWithoutADisplayAndEndsOnSigterm) {
  StartCollector();
  ASSERT_TRUE(CollectorSaid("刷新了 3 行")) << m_collector->ErrorSoFar();
  EXPECT_THAT(m_collector->ErrorSoFar(), HasSubstr("3 次请求，0 次被拒"));

  const ChildProcess::Result status = Run({"--status"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("询问网站：收集器\n"));
  EXPECT_THAT(status.out, HasSubstr("（3 行）"));
  EXPECT_THAT(status.out, HasSubstr("暂停：无\n上次失败：无\n"));

  m_collector->Kill(SIGTERM);
  const ChildProcess::Result ended = m_collector->Wait(10s);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_THAT(ended.err, HasSubstr("收集器结束"));
  EXPECT_THAT(ended.err, Not(HasSubstr(testing::kTestAppKey)));
  EXPECT_EQ(testing::ReadBytes(List()), "3|2|1|");
  EXPECT_EQ(m_site.RequestCount(), 0u);

  // The history holds the round, readable once the collector has gone.
  const ChildProcess::Result history = Run({"--export-history"});
  EXPECT_EQ(history.exitCode, 0) << history.err;
  for (const char *av : {"\n1,", "\n2,", "\n3,"})
    EXPECT_THAT(history.out, HasSubstr(av));
  EXPECT_THAT(Run({"--status"}).out, HasSubstr("询问网站：无\n"));
}

// Figures a write kept while another program held the history are written
// at the collector's end; those that cannot be even then are told lost.
TEST_F(AskerTest, FiguresKeptFromAFailedWriteAreWrittenAtTheEndOrToldLost) {
  ASSERT_EQ(Run({"--print-table"}).exitCode, 0); // the history's file and tables made
  std::mutex mutex;
  std::unique_ptr<testing::HeldWriteLock> lock;
  auto release = [&] {
    const std::lock_guard guard(mutex);
    ASSERT_TRUE(lock && lock->taken());
    lock->Release();
  };
  for (const bool releasedFirst : {true, false}) {
    SCOPED_TRACE(releasedFirst ? "released before the end" : "held through the end");
    const std::size_t before = Run({"--export-history"}).out.size();
    {
      const std::lock_guard guard(mutex);
      lock.reset();
    }
    // Taken at the round's first query, after the collector opened its history.
    m_collectorSite.SetHandler([&](const site::Request &request) {
      {
        const std::lock_guard guard(mutex);
        if (!lock)
          lock =
              std::make_unique<testing::HeldWriteLock>(m_dir.File("vexmoor-history.sqlite3"), 60s);
      }
      testing::VideoRecord record;
      record.title = "视频" + request.id;
      record.play = std::to_string(1000 + m_queries++);
      return Reply::Xml(record.Xml());
    });
    StartCollector();
    ASSERT_TRUE(CollectorSaid("kept for the next refresh")) << m_collector->ErrorSoFar();
    if (releasedFirst)
      release();
    m_collector->Kill(SIGTERM);
    const ChildProcess::Result ended = m_collector->Wait(30s);
    if (!releasedFirst)
      release();
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    const std::size_t after = Run({"--export-history"}).out.size();
    if (releasedFirst) {
      EXPECT_THAT(ended.err, Not(HasSubstr("lost")));
      EXPECT_GT(after, before) << "the round's figures are in the history";
    } else {
      EXPECT_THAT(ended.err, HasSubstr("vexmoor: history: could not record the figures of 3 "
                                       "queries (locked by another program); they are lost\n"
                                       "vexmoor: 收集器结束"));
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(AskerTest, TheListChangesFromTheCommandLineThroughTheAskerOrOnTheFile) {
  struct Step {
    std::vector<std::string> args;
    int exitCode;
    const char *said; // on standard output, or on standard error when it failed
    const char *list;
  };
  const Step steps[] = {
      {{"--add", "42"}, 0, "已添加 av42：视频42\n", "42|3|2|1|"},
      {{"--add", "av42"}, 1, "没有添加", "42|3|2|1|"},
      {{"--add", "https://www.bilibili.com/video/av77"}, 0, "已添加 av77", "77|42|3|2|1|"},
      {{"--remove", "2"}, 0, "已删除 av2\n", "77|42|3|1|"},
      {{"--remove", "av2"}, 1, "列表里没有 av2", "77|42|3|1|"},
      {{"--add", "no video here"}, 1, "没有添加", "77|42|3|1|"},
  };
  for (const bool throughCollector : {false, true}) {
    SCOPED_TRACE(throughCollector ? "through the collector" : "on the file");
    testing::WriteBytes(List(), "3|2|1|");
    if (throughCollector) {
      StartCollector();
      ASSERT_TRUE(CollectorSaid("刷新了 3 行")) << m_collector->ErrorSoFar();
    }
    for (const Step &step : steps) {
      SCOPED_TRACE(step.args.back());
      const ChildProcess::Result result = Run(step.args);
      EXPECT_EQ(result.exitCode, step.exitCode) << result.out << result.err;
      EXPECT_THAT(step.exitCode == 0 ? result.out : result.err, HasSubstr(step.said));
      EXPECT_EQ(testing::ReadBytes(List()), step.list);
    }
    if (throughCollector) {
      m_collector->Kill(SIGTERM);
      EXPECT_EQ(m_collector->Wait(10s).exitCode, 0);
      EXPECT_EQ(testing::ReadBytes(List()), "77|42|3|1|") << "kept at the end";
    }
  }
}

// A window beside a collector asks its own site nothing: it shows what the
// collector records, F5 brings the collector's round, Delete and Ctrl+Z go to
// the collector's list; when the collector is killed the window asks.
TEST_F(AskerTest, AWindowBesideTheCollectorFollowsItAndTakesOverWhenItEnds) {
  StartCollector();
  ASSERT_TRUE(CollectorSaid("刷新了 3 行")) << m_collector->ErrorSoFar();
  testing::RunProgram(
      [&] {
        ASSERT_TRUE(PollUntil([] { return VideoTable.RowCount() == 3 && !PlaysOfRow(3).empty(); }));
        EXPECT_EQ(VideoTable.GetCellText(1, 2), "1");
        EXPECT_THAT(RefreshStatusLine.Text(), HasSubstr(testing::Gbk("收集器正在记录")));
        const std::string before = PlaysOfRow(1);

        Key(Qt::Key_F5);
        ASSERT_TRUE(PollUntil([&] { return CollectorRounds() == 2; })) << m_collector->ErrorSoFar();
        EXPECT_TRUE(PollUntil([&] { return PlaysOfRow(1) != before; }, 2s))
            << "the round's figures, from the history";

        VideoTable.SelectRow(2);
        VideoTable.ExtendSelection(3, false);
        Key(Qt::Key_Delete);
        EXPECT_TRUE(PollUntil([&] { return testing::ReadBytes(List()) == "1|"; }));
        EXPECT_TRUE(PollUntil([] { return VideoTable.RowCount() == 1; }));
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(PollUntil([&] { return testing::ReadBytes(List()) == "3|2|1|"; }));
        EXPECT_TRUE(PollUntil([] { return VideoTable.RowCount() == 3; }));
        EXPECT_EQ(m_site.RequestCount(), 0u) << "the window asked nothing";

        m_collector->Kill(SIGKILL);
        m_collector->Wait();
        EXPECT_TRUE(PollUntil([&] { return m_site.RequestCount() >= 3; })) << "the window asks now";
        EXPECT_TRUE(PollUntil([] {
          return RefreshStatusLine.Text().find(testing::Gbk("收集器")) == std::string::npos;
        }));
      },
      Follow());
  EXPECT_EQ(testing::ReadBytes(List()), "3|2|1|");
}

// A round of the collector that brings nothing leaves the window's rows
// greyed with their last figures, as the collector's own.
TEST_F(AskerTest, RowsTheCollectorCouldNotRefreshAreGreyedInTheWindow) {
  StartCollector();
  ASSERT_TRUE(CollectorSaid("刷新了 3 行")) << m_collector->ErrorSoFar();
  testing::RunProgram(
      [&] {
        ASSERT_TRUE(PollUntil([] { return VideoTable.RowCount() == 3 && !PlaysOfRow(3).empty(); }));
        const std::string plays = PlaysOfRow(1);
        EXPECT_EQ(testing::Program().list.Row(0).state, RowState::kFresh);
        m_collectorSite.SetHandler([](const site::Request &) {
          Reply reply;
          reply.statusLine = "HTTP/1.0 503 Service Unavailable";
          return reply;
        });
        QTest::keyClick(VideoTable.widget(), Qt::Key_F5);
        ASSERT_TRUE(PollUntil([&] { return CollectorRounds() == 2; })) << m_collector->ErrorSoFar();
        EXPECT_THAT(m_collector->ErrorSoFar(), HasSubstr("3 行失败"));
        EXPECT_TRUE(PollUntil([] {
          for (int row = 0; row < 3; ++row)
            if (testing::Program().list.Row(row).state != RowState::kNotRefreshed)
              return false;
          return true;
        }));
        EXPECT_EQ(PlaysOfRow(1), plays) << "the last figures stay";
        EXPECT_EQ(m_site.RequestCount(), 0u);
      },
      Follow());
}

// While a window asks, a collector asks nothing; it records once the window has gone.
TEST_F(AskerTest, ACollectorWaitsForTheWindowAndTakesOver) {
  SingleInstance::Result claim = SingleInstance::Claim(List());
  ASSERT_EQ(claim.outcome, SingleInstance::Outcome::kFirst);
  WindowClaim held;
  held.held = claim.instance.get();
  held.listPath = List();
  testing::RunProgram(
      [&] {
        ASSERT_TRUE(m_site.WaitForRequests(3, 20s));
        StartCollector();
        ASSERT_TRUE(CollectorSaid("等它关闭")) << m_collector->ErrorSoFar();
        const ChildProcess::Result status = Run({"--status"});
        EXPECT_THAT(status.out, HasSubstr("询问网站：窗口\n"));
        // The window's add, from the terminal.
        EXPECT_EQ(Run({"--add", "42"}).exitCode, 0);
        EXPECT_EQ(VideoTable.RowCount(), 4);
        EXPECT_EQ(m_collectorSite.RequestCount(), 0u);
      },
      held);
  claim.instance.reset();
  ASSERT_TRUE(CollectorSaid("刷新了 4 行")) << m_collector->ErrorSoFar();
  EXPECT_THAT(m_collector->ErrorSoFar(), HasSubstr("收集器接着记录"));
  m_collector->Kill(SIGTERM);
  EXPECT_EQ(m_collector->Wait(10s).exitCode, 0);
  EXPECT_EQ(testing::ReadBytes(List()), "42|3|2|1|");
}

// An add from a terminal and a delete in the window beside the collector,
// at the same moment: both end up in the file.
TEST_F(AskerTest, AnAddFromATerminalAndADeleteInTheWindowBothLand) {
  StartCollector();
  ASSERT_TRUE(CollectorSaid("刷新了 3 行")) << m_collector->ErrorSoFar();
  testing::RunProgram(
      [&] {
        ASSERT_TRUE(PollUntil([] { return VideoTable.RowCount() == 3; }));
        ChildProcess add({m_binary, "--add", "42"}, Env());
        VideoTable.SelectRow(1);
        Key(Qt::Key_Delete);
        ASSERT_TRUE(PollUntil([&] { return testing::ReadBytes(List()) == "42|3|2|"; }))
            << testing::ReadBytes(List());
        EXPECT_EQ(add.Wait().exitCode, 0);
        EXPECT_TRUE(PollUntil([] { return VideoTable.RowCount() == 3; }));
      },
      Follow());
  m_collector->Kill(SIGTERM);
  EXPECT_EQ(m_collector->Wait(10s).exitCode, 0);
  EXPECT_EQ(testing::ReadBytes(List()), "42|3|2|");
}

} // namespace
} // namespace vexmoor
