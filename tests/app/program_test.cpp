// The real vexmoor binary, copied into a temporary directory and run from
// there as a user would: with --print-table, and under a private X server
// driven with xdotool.

#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/history_file.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::VideoRecord;

namespace fs = std::filesystem;

// Runs the built program as a child process against a loopback site that this process serves. The
// list file and the history are found beside the executable, so giving each test its own directory
// with its own copy keeps the tests apart. Control goes one way: write the list, start the child
// with an environment from Env(), wait for it to end, then compare its output, the list file and
// the requests the site logged.
class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    // The default answers: id 404 gets an error document, which the table shows as an invalid row,
    // and any other id gets a record titled after it. Tests that need other replies script one id
    // or replace the handler before starting the program.
    m_site.SetHandler([](const site::Request &request) {
      if (request.id == "404")
        return Reply::Xml("<info><error>no such doc</error></info>");
      VideoRecord record;
      record.title = "视频" + request.id;
      return Reply::Xml(record.Xml());
    });
  }

  // An entry without a value takes the variable out of the child's environment instead of setting
  // it to nothing. The proxy variables go that way so that a proxy on the developer's machine
  // cannot come between the child and the loopback site. The map is returned by value, so a test
  // can alter its copy.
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
  std::string ListPath() const { return m_dir.File("zuvure.ini"); }
  // The ids in the order the site logged the requests, which lets tests check the order of the
  // queries as well as their number.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto &request : m_site.Requests())
      ids.push_back(request.id);
    return ids;
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::string m_binary;
};

TEST_F(ProgramTest, PrintTableQueriesEveryRowAndLeavesTheListAlone) {
  // The title holds the characters that would break a table of tabs and newlines. They are
  // expected back as two-character escapes, and the backslash is doubled, so the row stays on one
  // line with its eight columns.
  m_site.Script("7", Reply::Xml(VideoRecord{.title = "a\tb\\c\r\nd"}.Xml()));
  testing::WriteBytes(ListPath(), "404|7|");
  // The file times are taken before and after because comparing the bytes alone would miss a save
  // that wrote the same content again.
  struct stat before {};
  stat(ListPath().c_str(), &before);
  ChildProcess program({m_binary, "--print-table"}, Env());
  const ChildProcess::Result result = program.Wait();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "视频名称\tAV号\t播放次数\t弹幕数量\t评论数量\t收藏次数\t硬币数量\tUP主\n"
                        "a\\tb\\\\c\\r\\nd\t7\t100\t20\t30\t40\t50\t作者\n"
                        "\t无效AV号\t\t\t\t\t\t\n");
  // The file lists the last row first: "404|7|" loads as 7, then 404, and both the queries and the
  // printed rows follow that loaded order.
  EXPECT_THAT(Ids(), ElementsAre("7", "404"));
  EXPECT_EQ(testing::ReadBytes(ListPath()), "404|7|");
  struct stat after {};
  stat(ListPath().c_str(), &after);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

// On a terminal, standard error tells how far the round is, then clears its
// line; a pipe (the test above) hears nothing of it.
TEST_F(ProgramTest, PrintTableTellsAProgressLineOnATerminal) {
  testing::WriteBytes(ListPath(), "3|2|1|");
  int master = -1;
  int slave = -1;
  // Only standard error gets the terminal; standard output goes to a pipe. That way the table and
  // the progress line can be read and checked separately.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // Made before the fork: the child only execs.
  const auto wanted = Env();
  // Builds the child's environment by hand, since this test forks for itself. Inherited entries
  // whose name is in `wanted` are dropped first and the ones with a value are added after, so no
  // name appears twice. An inherited "http_proxy=..." is dropped and, having no value in `wanted`,
  // is not put back.
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (wanted.count(entry.substr(0, entry.find('='))) == 0)
      env.push_back(entry);
  }
  for (const auto &[name, value] : wanted)
    if (value)
      env.push_back(name + "=" + *value);
  // These pointers lead into the strings of `env`, so `env` must not change from here until the
  // exec. execve needs the null entry at the end.
  std::vector<char *> envp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string flag = "--print-table";
  char *argv[] = {m_binary.data(), flag.data(), nullptr};
  // After a fork in a process with several threads, the child may only make async-signal-safe
  // calls until it execs, because a lock held by another thread would never be released. dup2,
  // execve and _exit qualify; allocating memory does not.
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    execve(argv[0], argv, envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and buffers copied from the
    // test process, and 127 makes the status check below fail.
    _exit(127);
  }
  // The parent's copies must be closed before reading. While it held the pipe's write end, the
  // loop on out[0] would never see the end of the output, and an open slave would likewise keep
  // the loop on the master waiting.
  close(slave);
  close(out[1]);
  std::string table;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    table.append(buffer, std::size_t(n));
  close(out[0]);
  std::string terminal;
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) // EIO once the child has gone
    terminal.append(buffer, std::size_t(n));
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(table, HasSubstr("视频1\t1\t100"));
  // Each update returns to the start of the line and erases it before writing. With three rows in
  // the list the last count is "3 / 3".
  EXPECT_THAT(terminal, HasSubstr("\r\033[K正在刷新 3 / 3"));
  EXPECT_THAT(terminal, ::testing::EndsWith("\r\033[K")) << "the line is cleared at the end";
}

// With no interface set, the JSON one: the sample site's replies fill the table.
TEST_F(ProgramTest, PrintTableThroughTheJsonInterfaceByDefault) {
  auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
  ASSERT_TRUE(videos);
  // The handler holds a share of the sample site, so the site lives as long as the server keeps
  // the handler.
  auto sample = std::make_shared<site::SampleSite>(std::move(*videos));
  m_site.SetHandler([sample](const site::Request &request) { return sample->Answer(request); });
  // One entry is a BV id. Loaded last to first, the rows are BV17x411w7KC, 170007 and 62004, and
  // the BV id appears as 170001 in both the table and the batch query.
  testing::WriteBytes(ListPath(), "62004|170007|BV17x411w7KC|");
  auto env = Env();
  env["VEXMOOR_INTERFACE"] = std::nullopt;
  env["VEXMOOR_WEB_API"] = m_site.Url("");
  ChildProcess program({m_binary, "--print-table"}, env);
  const ChildProcess::Result result = program.Wait();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "vexmoor: 62004: 稿件审核中\n") << "why a row has no figures";
  // The invalid row is blank after its second column, while the row whose plays read "--" keeps
  // its other figures and its uploader.
  EXPECT_EQ(result.out, "视频名称\tAV号\t播放次数\t弹幕数量\t评论数量\t收藏次数\t硬币数量\tUP主\n"
                        "晚风里的猫咪合唱团\t170001\t12890\t1024\t233\t876\t310\t橘子汽水君\n"
                        "新人第一支视频\t170007\t--\t0\t0\t0\t0\t今天也要早睡\n"
                        "\t无效AV号\t\t\t\t\t\t\n");
  std::vector<std::string> targets;
  for (const auto &request : m_site.Requests())
    targets.push_back(request.target);
  // The order matters: two preliminary requests, one batch query for all three rows, then a view
  // query for 62004 alone, the row that ends up without figures. Only the start of the ticket
  // request is compared, so the signature is free to differ.
  EXPECT_THAT(targets, ElementsAre("/x/frontend/finger/spi",
                                   ::testing::StartsWith("/bapis/bilibili.api.ticket.v1.Ticket/"
                                                         "GenWebTicket?key_id=ec02&hexsign="),
                                   "/medialist/gateway/base/resource/infos?"
                                   "resources=170001:2,170007:2,62004:2",
                                   "/x/web-interface/view?aid=62004"));
  // The BV id is still in the file as it was written; resolving it to a number for the query does
  // not rewrite the list.
  EXPECT_EQ(testing::ReadBytes(ListPath()), "62004|170007|BV17x411w7KC|");
  // The likes and shares the reply carried are kept beside the five figures.
  ChildProcess exported({m_binary, "--export-history", "170001"}, env);
  const ChildProcess::Result csv = exported.Wait();
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  // The second and third fields only have to be non-empty. The figures after them must match the
  // row printed above, followed by the two extra ones.
  EXPECT_THAT(csv.out, ::testing::ContainsRegex("\n170001,[^,]+,[^,]+,12890,1024,233,876,310,"
                                                "930,12,晚风里的猫咪合唱团,橘子汽水君\r"));
}

// A title with an emoji, Hangul and a character beyond the BMP comes out of
// --print-table and the history as the site sent it.
TEST_F(ProgramTest, TitlesStayWholeInThePrintedTableAndTheHistory) {
  auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
  ASSERT_TRUE(videos);
  auto sample = std::make_shared<site::SampleSite>(std::move(*videos));
  m_site.SetHandler([sample](const site::Request &request) { return sample->Answer(request); });
  testing::WriteBytes(ListPath(), "170008|");
  auto env = Env();
  env["VEXMOOR_INTERFACE"] = "web";
  env["VEXMOOR_WEB_API"] = m_site.Url("");
  ChildProcess print({m_binary, "--print-table"}, env);
  const ChildProcess::Result printed = print.Wait();
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  // The newline in front and the tab behind pin the whole title field, so a lost or replaced
  // character at either end fails too.
  EXPECT_THAT(printed.out, HasSubstr("\n测试😀한국어♡𠀀\t170008\t4242\t"));
  EXPECT_THAT(printed.out, HasSubstr("\t多语言的UP主😀\n"));
  ChildProcess exported({m_binary, "--export-history", "170008"}, env);
  const ChildProcess::Result csv = exported.Wait();
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_THAT(csv.out, HasSubstr("测试😀한국어♡𠀀"));
  EXPECT_THAT(csv.out, HasSubstr("多语言的UP主😀"));
}

TEST_F(ProgramTest, CommandLineOptions) {
  // `out` and `err` are substrings to look for. An empty one matches any output, so that stream is
  // not checked for the case.
  struct Case {
    const char *option;
    int code;
    const char *out;
    const char *err;
  };
  const Case cases[] = {
      {"--help", 0, "--print-table", ""},
      {"--version", 0, "vexmoor ", ""},
      {"--bogus", 2, "", "没有这个选项 '--bogus'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    ChildProcess program({m_binary, c.option}, Env());
    const ChildProcess::Result result = program.Wait();
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_THAT(result.out, HasSubstr(c.out));
    EXPECT_THAT(result.err, HasSubstr(c.err));
  }
  // Holds for all the cases together: none of these options queries the site or creates a list
  // file.
  EXPECT_EQ(m_site.RequestCount(), 0u);
  EXPECT_FALSE(fs::exists(ListPath()));
}

TEST_F(ProgramTest, NoDisplayIsToldInsteadOfAborting) {
  testing::WriteBytes(ListPath(), "1|");
  auto env = Env();
  // QT_QPA_PLATFORM has to go as well, because the "offscreen" from Env() would let the window
  // open without a display.
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env[name] = std::nullopt;
  ChildProcess program({m_binary}, env);
  const ChildProcess::Result result = program.Wait();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("没有可以打开窗口的显示"));
  EXPECT_EQ(m_site.RequestCount(), 0u);
  EXPECT_EQ(testing::ReadBytes(ListPath()), "1|");
}

TEST_F(ProgramTest, BadKeyIsRefusedWithoutBeingShown) {
  testing::WriteBytes(ListPath(), "1|");
  auto env = Env();
  env["VEXMOOR_APP_KEY"] = "SECRET-NOT-HEX";
  ChildProcess program({m_binary, "--print-table"}, env);
  const ChildProcess::Result result = program.Wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.err, HasSubstr("VEXMOOR_APP_KEY"));
  // Both streams are searched, since the message may name the variable but must not repeat its
  // value.
  EXPECT_THAT(result.err + result.out, Not(HasSubstr("SECRET")));
  // The run goes on despite the refused key: the one row is still queried, with a different key of
  // 16 characters.
  ASSERT_EQ(m_site.RequestCount(), 1u);
  const auto key = m_site.Requests()[0].QueryValue("appkey");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 16u);
  EXPECT_NE(*key, "SECRET-NOT-HEX");
}

// Under a real X server: type a number, click "添加", then leave.
class ProgramUnderXTest : public ProgramTest {
protected:
  // The skip comes after the base set-up and only leaves this function; GoogleTest then passes
  // over the test body. The two rows written here are what the request counts below start from.
  void SetUp() override {
    ProgramTest::SetUp();
    if (!m_x.available() || testing::FindProgram("xdotool").empty())
      GTEST_SKIP() << "needs Xvfb and xdotool";
    testing::WriteBytes(ListPath(), "1|2|");
  }
  std::map<std::string, std::optional<std::string>> XEnv() const {
    auto env = Env();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = m_x.display();
    return env;
  }
  /// Waits for the window, then adds AV 42 through the edit box and "添加".
  std::string AddFortyTwo(ChildProcess &program) {
    // Returns an empty string if no window appeared, and callers must check for that before
    // clicking. The child is killed first in that case, since waiting for a program that is still
    // running would yield no standard error to report.
    const std::string window = m_x.WaitForMainWindow();
    if (window.empty()) {
      program.Kill(SIGKILL);
      const ChildProcess::Result result = program.Wait();
      ADD_FAILURE() << "the window never showed; the program's standard error:\n" << result.err;
      return window;
    }
    EXPECT_EQ(m_site.RequestCount(), 2u) << "both rows were queried before the window showed";
    // Clicks are at fixed positions in the window: the edit box here, "添加" at (390, 75) and, in
    // the tests, the close button at (778, 17). A change of layout has to be carried over to these
    // numbers.
    m_x.ClickAt(window, 220, 75);
    m_x.XDoTool({"type", "--delay", "20", "4x2"}); // the letter is not taken
    m_x.ClickAt(window, 390, 75);
    EXPECT_TRUE(m_site.WaitForRequests(3, std::chrono::seconds(30)));
    // A fatal assertion cannot be used in a function that returns a value, so this check keeps the
    // index below within range when the third request never came.
    if (m_site.RequestCount() >= 3) {
      EXPECT_EQ(m_site.Requests()[2].id, "42");
    }
    return window;
  }
  // Whether the history has recorded video `av` within 30 s: the add's
  // answer has reached the program (the site logs a request once it has
  // answered it, before the program has read the reply).
  bool WaitForRecorded(const std::string &av) const {
    return testing::WaitForRecordedVideo(m_dir.File("vexmoor-history.sqlite3"), av);
  }
  testing::XServer m_x;
};

TEST_F(ProgramUnderXTest, CloseButtonSavesTheList) {
  ChildProcess program({m_binary}, XEnv());
  const std::string window = AddFortyTwo(program);
  ASSERT_FALSE(window.empty());
  // Without this wait the close could overtake the reply, and whether 42 was saved would depend on
  // timing.
  ASSERT_TRUE(WaitForRecorded("42"));
  m_x.ClickAt(window, 778, 17);
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(30));
  EXPECT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The new row joins the end of the table, and the file is written last row first, so 42 comes at
  // the front.
  EXPECT_EQ(testing::ReadBytes(ListPath()), "42|1|2|");
}

// Keys typed with AltGr held (ISO_Level3_Shift, the modifier AltGr sets) are
// judged by their character: letters stay out of the digits-only box. Enter
// then adds what went in, as "添加" does.
TEST_F(ProgramUnderXTest, AltGrLettersStayOutAndEnterAdds) {
  ChildProcess program({m_binary}, XEnv());
  const std::string window = m_x.WaitForMainWindow();
  ASSERT_FALSE(window.empty());
  m_x.ClickAt(window, 220, 75);
  m_x.XDoTool(
      {"key", "--delay", "20", "4", "ISO_Level3_Shift+q", "ISO_Level3_Shift+e", "2", "Return"});
  ASSERT_TRUE(m_site.WaitForRequests(3, std::chrono::seconds(30)));
  // The first two requests are for the rows loaded at start, so the third is the add. Had a letter
  // got in, the id would not be 42.
  EXPECT_EQ(Ids()[2], "42");
  ASSERT_TRUE(WaitForRecorded("42"));
  m_x.ClickAt(window, 778, 17);
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(30));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(ListPath()), "42|1|2|");
}

TEST_F(ProgramUnderXTest, KilledProgramLeavesTheListAsItWas) {
  ChildProcess program({m_binary}, XEnv());
  ASSERT_FALSE(AddFortyTwo(program).empty());
  // SIGKILL cannot be caught, so none of the program's closing code runs, and the added row exists
  // only in the memory that is lost.
  program.Kill(SIGKILL);
  program.Wait();
  EXPECT_EQ(testing::ReadBytes(ListPath()), "1|2|");
}

// A user who may not write beside the executable: the save fails, says so
// once on standard error and in a box (Enter on its button closes it), the
// program ends, and the old list stays whole.
TEST_F(ProgramUnderXTest, SaveIntoReadOnlyDirectoryKeepsTheOldList) {
  std::vector<std::string> argv{m_binary};
  if (geteuid() == 0) {
    // Root writes anywhere; run as an ordinary user as a real user would.
    const std::string setpriv = testing::FindProgram("setpriv");
    if (setpriv.empty())
      GTEST_SKIP() << "needs setpriv to drop root";
    // setpriv changes to the unprivileged ids and then execs the program in its place, so the
    // child is still the process that Wait() reports on.
    argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", m_binary};
    // Root still owns the directory, so the unprivileged child needs read and search permission to
    // reach the binary and the list, but gets no write permission.
    fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  } else {
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  ChildProcess program(argv, XEnv());
  const std::string window = AddFortyTwo(program);
  ASSERT_FALSE(window.empty());
  // There is no wait for the history here, as its file could not be written in this directory
  // either. The expected list is the old one whether or not the add was answered.
  m_x.ClickAt(window, 778, 17);
  EXPECT_FALSE(m_x.WaitForWindow("提示").empty()) << "no box told of the failed save";
  // The box holds the program open until it is dismissed, so the wait below depends on this key.
  m_x.XDoTool({"key", "Return"});
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(30));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("could not save the watch list"));
  EXPECT_EQ(testing::ReadBytes(ListPath()), "1|2|");
  // Removing files needs write permission on their directory, so it is given back before the
  // fixture is torn down.
  fs::permissions(m_dir.path(), fs::perms::owner_all);
}

} // namespace
} // namespace vexmoor
