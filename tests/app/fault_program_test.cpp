// The real binary against the faults of the outside world: a list file that
// is no regular file, a stuck or endless site, hostile text, a second start.

#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::VideoRecord;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class FaultProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    m_site.SetHandler([](const site::Request &request) {
      VideoRecord record;
      record.title = "视频" + request.id;
      return Reply::Xml(record.Xml());
    });
  }

  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"VEXMOOR_API_HOST", m_site.hostWithPort()},
            {"VEXMOOR_APP_KEY", testing::kTestAppKey},
            {"VEXMOOR_PAGE_HOST", "www.example.test"},
            {"VEXMOOR_INTERFACE", "xml"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
  }
  std::map<std::string, std::optional<std::string>> XEnv(const testing::XServer &x) const {
    auto env = Env();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = x.display();
    return env;
  }
  std::string ListPath() const { return m_dir.File("zuvure.ini"); }

  // Starts the window's run, waits for its first query, then sends SIGTERM.
  ChildProcess::Result RunWindowAndEnd(std::size_t requests = 1) {
    ChildProcess program({m_binary}, Env());
    EXPECT_TRUE(m_site.WaitForRequests(requests, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.Kill(SIGTERM);
    return program.Wait(std::chrono::seconds(30));
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::string m_binary;
};

// A link to a regular file is read and saved through: the link stays and the
// target keeps its mode. Anything else at the end of the link is neither read
// nor replaced, and the run says so once.
TEST_F(FaultProgramTest, SymlinkedListIsKeptOrLeftAlone) {
  const std::string target = m_dir.File("target");
  testing::WriteBytes(target, "2|1|");
  fs::permissions(target, fs::perms(0640));
  fs::create_symlink(target, ListPath());
  const ChildProcess::Result result = RunWindowAndEnd(2);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(ListPath()));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  EXPECT_EQ(testing::ReadBytes(target), "2|1|");

  struct Case {
    const char *name;
    std::function<bool(const std::string &)> make; // false: cannot be made here
    std::function<bool(const std::string &)> intact;
  };
  const Case cases[] = {
      {"device",
       [](const std::string &p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       [](const std::string &p) { return fs::is_character_file(p); }},
      {"directory", [](const std::string &p) { return fs::create_directory(p); },
       [](const std::string &p) { return fs::is_directory(p) && fs::is_empty(p); }},
      {"dangling", [](const std::string &) { return true; },
       [](const std::string &p) { return !fs::exists(p); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string end = m_dir.File(std::string("end-") + c.name);
    fs::remove(ListPath());
    fs::create_symlink(end, ListPath());
    if (!c.make(end)) {
      std::printf("no %s node can be made here (not root): case skipped\n", c.name);
      continue;
    }
    m_site.ClearRequests();
    ChildProcess program({m_binary}, Env());
    // No row to query: the window's run is up once the file has been judged.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (program.ErrorSoFar().find("the watch list is not read") == std::string::npos &&
           Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.Kill(SIGTERM);
    const ChildProcess::Result refused = program.Wait(std::chrono::seconds(30));
    EXPECT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("the watch list is not read"));
    EXPECT_THAT(refused.err, HasSubstr("could not save the watch list"));
    EXPECT_TRUE(fs::is_symlink(ListPath()));
    EXPECT_TRUE(c.intact(end));
    EXPECT_EQ(m_site.RequestCount(), 0u);
  }
}

// One byte every 5 s never lets the 30 s without a byte pass: the whole
// query's bound ends it, as a failed row.
TEST_F(FaultProgramTest, TricklingSiteEndsThePrintedTableWithinAMinute) {
  Reply trickle = Reply::Xml(VideoRecord{}.Xml());
  trickle.trickleEvery = std::chrono::seconds(5);
  m_site.Script("7", trickle);
  testing::WriteBytes(ListPath(), "7|");
  const auto start = Clock::now();
  ChildProcess program({m_binary, "--print-table"}, Env());
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(90));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\n\t7\t\t\t\t\t\t\n"));
}

// The first end signal during a trickling query ends the program at once,
// with the list saved.
TEST_F(FaultProgramTest, EndSignalDuringATrickleEndsAtOnceAndSaves) {
  Reply trickle = Reply::Xml(VideoRecord{}.Xml());
  trickle.trickleEvery = std::chrono::seconds(20);
  m_site.Script("7", trickle);
  testing::WriteBytes(ListPath(), "8|7|");
  ChildProcess program({m_binary}, Env());
  ASSERT_TRUE(m_site.WaitForRequests(1, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto start = Clock::now();
  program.Kill(SIGTERM);
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(30));
  const auto took = Clock::now() - start;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Waiting for the query would take 20 s, the trickle's next byte; the end
  // itself syncs two files, which a machine busy writing may hold up.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(testing::ReadBytes(ListPath()), "8|7|");
}

// An XML reply without end fails its query once past 16 MiB, as a failed
// row; the program neither runs out of memory nor stops.
TEST_F(FaultProgramTest, EndlessXmlReplyFailsTheQuery) {
  Reply endless = Reply::Xml("<info><title>");
  endless.body = "x";
  endless.repeatBodyBytes = std::size_t(1) << 36;
  endless.contentLength = false;
  m_site.Script("7", endless);
  testing::WriteBytes(ListPath(), "8|7|");
  ChildProcess program({m_binary, "--print-table"}, Env());
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(60));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\n\t7\t\t\t\t\t\t\n视频8\t8\t100\t"));
  EXPECT_THAT(result.err, Not(HasSubstr("内存")));
}

// Control characters of a title reach no terminal raw: not the printed
// table, the history or its CSV; tab, CR, LF and backslash keep their escapes.
// Figures at the ends of the readable range (0 and 10^15) are kept as numbers
// in both.
TEST_F(FaultProgramTest, ControlCharactersAreEscapedInEveryOutput) {
  const std::string escaped = "a\\x1b[2J\\x07\\r\\x7f\\u0085\\\\\\tz";
  // Through the JSON interface, which keeps every character as sent.
  Reply reply;
  reply.headers = {"Content-Type: application/json"};
  reply.body =
      R"({"code":0,"message":"0","ttl":1,"data":{"aid":7,)"
      R"("title":"a\u001b[2J\u0007\r\u007f\u0085\\\tz","owner":{"name":"up\u001b]0;x\u0007"},)"
      R"("stat":{"view":0,"danmaku":20,"reply":30,"favorite":40,)"
      R"("coin":1000000000000000,"like":1,"share":2}}})";
  m_site.SetHandler([reply](const site::Request &) { return reply; });
  auto env = Env();
  env["VEXMOOR_INTERFACE"] = "web";
  env["VEXMOOR_WEB_API"] = m_site.Url("");
  testing::WriteBytes(ListPath(), "7|");
  ChildProcess print({m_binary, "--print-table"}, env);
  const ChildProcess::Result printed = print.Wait();
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_THAT(printed.out, HasSubstr("\n" + escaped +
                                     "\t7\t0\t20\t30\t40\t1000000000000000\tup\\x1b]0;x\\x07\n"));

  ChildProcess history({m_binary, "--history", "7"}, env);
  const ChildProcess::Result told = history.Wait();
  EXPECT_EQ(told.exitCode, 0) << told.err;
  EXPECT_THAT(told.out, HasSubstr("av7  " + escaped + "  (up\\x1b]0;x\\x07)"));
  EXPECT_THAT(told.out, HasSubstr("1,000,000,000,000,000"));

  ChildProcess exported({m_binary, "--export-history", "7"}, env);
  const ChildProcess::Result csv = exported.Wait();
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_THAT(csv.out, HasSubstr(",0,20,30,40,1000000000000000,"));
  EXPECT_THAT(csv.out, HasSubstr("\"" + escaped + "\",\"up\\x1b]0;x\\x07\"\r\n"));

  for (const std::string *out : {&printed.out, &told.out, &csv.out}) {
    for (char c : *out) {
      const unsigned char u = static_cast<unsigned char>(c);
      EXPECT_FALSE((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7f) << int(u);
    }
    EXPECT_THAT(*out, Not(HasSubstr("\xc2\x85")));
  }
}

// A save killed before its rename left its temporary: the next window's
// start removes it (the list's, the window file's and the device cookies',
// in the earlier form of the cookies' name too), and nothing else beside the
// list.
TEST_F(FaultProgramTest, StaleTemporariesOfAKilledSaveAreRemovedAtStart) {
  testing::WriteBytes(ListPath(), "1|");
  const std::string stale[] = {
      m_dir.File(".zuvure.ini.tmp.999999999.1.1"),
      m_dir.File(".vexmoor-window.ini.tmp.999999999.2.7"),
      m_dir.File(".vexmoor-cookies.txt.tmp.999999999.3.5"),
      m_dir.File("vexmoor-cookies.txt.tmp-999999999-0"),
  };
  const std::string other = m_dir.File(".other.tmp.999999999.1.1");
  for (const std::string &path : stale)
    testing::WriteBytes(path, "1|2|");
  testing::WriteBytes(other, "x");
  const ChildProcess::Result result = RunWindowAndEnd();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const std::string &path : stale)
    EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(testing::ReadBytes(ListPath()), "1|");
}

// A login file that is a FIFO, a device or a sparse 3 GiB file is refused in
// one line and the table printed without it; so is a window file of the kind,
// and the window opens at its first place.
TEST_F(FaultProgramTest, LoginAndWindowFilesThatAreNoSmallRegularFileAreRefused) {
  testing::WriteBytes(ListPath(), "7|");
  ASSERT_EQ(::mkfifo(m_dir.File("login-fifo").c_str(), 0600), 0);
  const std::string sparse = m_dir.File("login-sparse");
  testing::WriteBytes(sparse, "");
  ASSERT_EQ(::chmod(sparse.c_str(), 0600), 0);
  ASSERT_EQ(::truncate(sparse.c_str(), off_t(3) << 30), 0);
  const std::pair<std::string, std::string> logins[] = {
      {m_dir.File("login-fifo"), "is a named pipe"},
      {"/dev/zero", "is a device"},
      {sparse, "larger than 64 KiB"},
  };
  for (const auto &[login, why] : logins) {
    SCOPED_TRACE(login);
    auto env = Env();
    env["VEXMOOR_COOKIES"] = login;
    ChildProcess program({m_binary, "--print-table"}, env);
    const ChildProcess::Result result = program.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr(why));
    EXPECT_THAT(result.err, HasSubstr("asking without a login"));
    EXPECT_THAT(result.out, HasSubstr("视频7\t7\t100"));
  }

  // The window's own file is written when it closes: the end signal waits
  // for the window to show, or it would end the first round instead.
  testing::XServer x;
  if (!x.available() || testing::FindProgram("xdotool").empty())
    GTEST_SKIP() << "the window files need Xvfb and xdotool";
  const auto env = XEnv(x);
  const std::string window = m_dir.File("vexmoor-window.ini");
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "window file: FIFO" : "window file: sparse 3 GiB");
    fs::remove(window);
    if (fifo) {
      ASSERT_EQ(::mkfifo(window.c_str(), 0600), 0);
    } else {
      testing::WriteBytes(window, "");
      ASSERT_EQ(::truncate(window.c_str(), off_t(3) << 30), 0);
    }
    ChildProcess program({m_binary}, env);
    EXPECT_FALSE(x.WaitForMainWindow().empty());
    program.Kill(SIGTERM);
    const ChildProcess::Result result = program.Wait(std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr(fifo ? "is a named pipe" : "larger than 64 KiB"));
    EXPECT_THAT(result.err, HasSubstr("first place and size"));
    EXPECT_EQ(testing::ReadBytes(ListPath()), "7|");
  }
  EXPECT_LT(fs::file_size(window), 64u * 1024) << "the sparse file replaced by the window's own";
}

TEST_F(FaultProgramTest, UnknownFlagBesideAKnownOneIsRefused) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--where", "--frob"}, {"--print-table", "--frob"}}) {
    std::vector<std::string> argv{m_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess program(argv, Env());
    const ChildProcess::Result result = program.Wait();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("没有这个选项 '--frob'"));
    EXPECT_THAT(result.err, HasSubstr("Usage: vexmoor"));
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(m_site.RequestCount(), 0u);
}

// A second start on the same list brings the first forward and ends; the
// first keeps its rows and saves the one added after.
TEST_F(FaultProgramTest, SecondStartOnTheListLeavesTheFirstAlone) {
  testing::XServer x;
  if (!x.available() || testing::FindProgram("xdotool").empty())
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const auto env = XEnv(x);
  testing::WriteBytes(ListPath(), "2|1|");
  ChildProcess first({m_binary}, env);
  const std::string window = x.WaitForMainWindow();
  ASSERT_FALSE(window.empty());

  ChildProcess second({m_binary}, env);
  const ChildProcess::Result again = second.Wait(std::chrono::seconds(30));
  EXPECT_TRUE(again.exited);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(m_site.RequestCount(), 2u) << "the second start queried nothing";

  x.ClickAt(window, 220, 75);
  x.XDoTool({"type", "--delay", "20", "42"});
  x.ClickAt(window, 390, 75);
  ASSERT_TRUE(m_site.WaitForRequests(3, std::chrono::seconds(30)));
  // The row shows once its figures are recorded, which may wait up to 2 s for
  // the history's lock on a disk busy syncing; a close before drops the add.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  x.ClickAt(window, 778, 17);
  const ChildProcess::Result result = first.Wait(std::chrono::seconds(30));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(ListPath()), "42|2|1|");
}

} // namespace
} // namespace vexmoor
