// The history as users see it from outside: the real binary, copied into a
// temporary directory, records what --print-table queries; --export-history
// and --history read it back; a history file that cannot be used costs one
// line on standard error and nothing else.

#include "history/history_store.h"
#include "history/increments.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/held_write_lock.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "video/video_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::VideoRecord;

namespace fs = std::filesystem;

// The list file reads 7|8|9| and the table starts at its last entry, so 9 is the first row. The
// text stops after the AV number because the plays that follow differ from query to query.
constexpr const char *kTable =
    "视频名称\tAV号\t播放次数\t弹幕数量\t评论数量\t收藏次数\t硬币数量\tUP主\n"
    "视频9\t9\t";

// Each test gets a new fixture, and so its own directory and a count starting at 0. The tests run
// the program through Run() or plant samples with history::Store, then judge by exit code, printed
// text and exported rows. The program keeps its history beside its own binary, which is why
// SetUp() puts the binary into m_dir and HistoryPath() looks there.
class HistoryProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    // Every query of a video shows its plays one higher.
    m_site.SetHandler([this](const site::Request &request) {
      VideoRecord record;
      record.title = "视频" + request.id;
      // The first reply shows 1000 plays, the next 1001, whichever video is asked. A plays figure
      // therefore identifies a single query within a test, and the tests find lost or doubled
      // records by counting distinct figures.
      record.play = std::to_string(1000 + m_queries++);
      return Reply::Xml(record.Xml());
    });
    testing::WriteBytes(m_dir.File("zuvure.ini"), "7|8|9|");
  }

  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"VEXMOOR_API_HOST", m_site.hostWithPort()},
            {"VEXMOOR_APP_KEY", testing::kTestAppKey},
            {"TZ", "UTC"},
            {"VEXMOOR_INTERFACE", "xml"},
            {"http_proxy", std::nullopt},
            {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
  }
  // Blocks until the program has ended, so whatever it recorded can be read by the next call. The
  // environment is a copy made for this call, and zone replaces the UTC that Env() gives. Two
  // threads can call it together, as it only reads the fixture's members.
  ChildProcess::Result Run(const std::vector<std::string> &args, const char *zone = "UTC") {
    std::vector<std::string> argv{m_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = Env();
    env["TZ"] = zone;
    ChildProcess program(argv, env);
    return program.Wait();
  }
  std::string HistoryPath() const { return m_dir.File("vexmoor-history.sqlite3"); }
  // Lines of the CSV after its header.
  std::vector<std::string> CsvRows(const std::string &csv) {
    std::vector<std::string> rows;
    // Starts just past the header's line end. Text with no line end at all gives no rows: npos + 2
    // wraps round to 1, and the search from there finds nothing.
    std::size_t start = csv.find("\r\n") + 2;
    // A row counts only when its CRLF is found, so an unfinished last line is left out. A title
    // holding a CRLF would be split in two.
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
      rows.push_back(csv.substr(start, end - start));
    return rows;
  }
  // Counts fields from 0, so 3 is plays in the export's header. It knows nothing of quoting: a
  // comma inside a field shifts the ones after it. The row must have the field asked for, since a
  // missing comma sends the search back to the start of the row.
  static std::string Field(const std::string &row, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i)
      start = row.find(',', start) + 1;
    // For the last field find() gives npos, and substr() cuts the overlong length to what is left
    // of the row.
    return row.substr(start, row.find(',', start) - start);
  }
  // The table works as it would without history.
  void ExpectTablePrinted(const ChildProcess::Result &result) {
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, StartsWith(kTable));
    // One header line and one line for each of the three videos in the list.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 4);
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  // Shared by the handler and the test body, and atomic so that simultaneous queries still get
  // different figures.
  std::atomic<int> m_queries{0};
  std::string m_binary;
};

TEST_F(HistoryProgramTest, EveryQueryIsRecordedAndExported) {
  for (int i = 0; i < 3; ++i) {
    const auto result = Run({"--print-table"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  const auto exported = Run({"--export-history"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_THAT(exported.out,
              StartsWith("av,time,last_seen,plays,danmaku,comments,favourites,coins,likes,"
                         "shares,title,uploader\r\n"));
  const auto rows = CsvRows(exported.out);
  // Three runs of three videos: a sample is kept for each query, even though the runs follow each
  // other within seconds.
  ASSERT_EQ(rows.size(), 9u);
  std::set<std::string> plays;
  for (const std::string &row : rows) {
    // The two empty fields after 50 are likes and shares: figures the XML reply does not give are
    // exported as empty, not as 0.
    EXPECT_THAT(row, ::testing::MatchesRegex(
                         R"([789],20..-..-..T..:..:..\+00:00,20..-..-..T..:..:..\+00:00,)"
                         R"(10[0-9][0-9],20,30,40,50,,,视频[789],作者)"));
    plays.insert(Field(row, 3));
  }
  EXPECT_EQ(plays.size(), 9u) << "each query's own figures";

  const auto one = Run({"--export-history", "8"});
  EXPECT_EQ(CsvRows(one.out).size(), 3u);
  const auto table = Run({"--history", "8"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("av8  视频8  (作者)"));
  // Seconds of history: its growth is told once, since the first sample,
  // not again under 1 hour, 24 hours, 7 days and 30 days.
  EXPECT_THAT(table.out, ::testing::ContainsRegex("播放次数 +1,0[0-9][0-9] +\\+6\n"));
  EXPECT_THAT(table.out, HasSubstr("首次记录以来"));
  EXPECT_THAT(table.out, ::testing::Not(HasSubstr("1小时")));
  EXPECT_THAT(table.out,
              ::testing::ContainsRegex("首次记录：20..-..-.. ..:..:.. \\+0000（0 分钟前）"));
  const auto unknown = Run({"--history", "12345"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err, "vexmoor: 没有 12345 的历史记录\n");
}

// Samples a minute either side of midnight in Beijing, read in Berlin.
TEST_F(HistoryProgramTest, DailyIncrementsFollowTheSitesDay) {
  const Clock clock;
  const std::int64_t today = history::ChinaDayOf(clock.Now());
  // The samples are placed around this instant in Beijing time. In Berlin it falls in the late
  // afternoon, so days cut by the local zone would put the 23:59 and 00:01 samples together and
  // give other increments.
  const std::int64_t midnight = history::ChinaDayStart(today);
  {
    auto store = history::Store::Open(HistoryPath(), clock, nullptr);
    ASSERT_TRUE(store);
    const std::pair<std::int64_t, std::int64_t> samples[] = {
        {midnight - 3 * 86400 + 3600, 100}, // three days ago, its first sample
        {midnight - 86400 + 3600, 130},     // yesterday; nothing the day before
        {midnight - 60, 150},               // 23:59 yesterday
        {midnight + 60, 170},               // 00:01 today
    };
    for (const auto &[time, plays] : samples) {
      history::Observation o;
      o.av = "9";
      o.time = time;
      // Only plays change between the samples, so the other daily increments must come out as 0.
      // The last figure is shares, which the table check below looks for as 6.
      o.figures = {plays, 1, 2, 3, 4, 5, 6};
      o.title = "视频9";
      o.uploader = "作者";
      ASSERT_TRUE(store->RecordOne(o));
    }
  }
  const auto daily = Run({"--export-history", "--daily", "9"}, "Europe/Berlin");
  ASSERT_EQ(daily.exitCode, 0) << daily.err;
  // A day's increment is its last figure less the last one known before that day. Three days ago
  // has nothing before it and gives 0; yesterday gives 150 - 100 = 50, reaching back over the day
  // without samples, which gets no line; today gives 170 - 150 = 20.
  EXPECT_EQ(daily.out, "av,date,plays,danmaku,comments,favourites,coins,likes,shares\r\n"
                       "9," +
                           history::ChinaDate(today - 3) +
                           ",0,0,0,0,0,0,0\r\n"
                           "9," +
                           history::ChinaDate(today - 1) +
                           ",50,0,0,0,0,0,0\r\n"
                           "9," +
                           history::ChinaDate(today) + ",20,0,0,0,0,0,0\r\n");
  const auto table = Run({"--history", "9"}, "Europe/Berlin");
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_THAT(table.out,
              ::testing::ContainsRegex("今日 " + history::ChinaDate(today) + " +\\+20 "));
  EXPECT_THAT(table.out,
              ::testing::ContainsRegex("昨日 " + history::ChinaDate(today - 1) + " +\\+50 "));
  EXPECT_THAT(table.out, ::testing::ContainsRegex("分享次数 +6 "));
  // Three days of history: 1 hour and 24 hours, then since the first sample.
  EXPECT_THAT(table.out, ::testing::ContainsRegex(" +最新 +1小时 +24小时 +首次记录以来\n"));
  // The last column is the newest figure less the first: 170 - 100 = 70.
  EXPECT_THAT(table.out, ::testing::ContainsRegex("播放次数 +170 .*\\+70\n"));
  // A misspelt option ends with 2, which keeps it apart from the 1 given for a video without
  // history.
  EXPECT_EQ(Run({"--export-history", "--frob"}).exitCode, 2);
}

// --history reads a video however the edit box would take it.
TEST_F(HistoryProgramTest, HistoryTakesEveryFormOfAVideo) {
  {
    const Clock clock;
    auto store = history::Store::Open(HistoryPath(), clock, nullptr);
    ASSERT_TRUE(store);
    history::Observation o;
    o.av = "170001";
    o.time = clock.Now() - 600;
    o.figures = {1000, 1, 2, 3, 4, 5, 6};
    o.title = "标题";
    o.uploader = "作者";
    ASSERT_TRUE(store->RecordOne(o));
  }
  const std::string forms[] = {"170001",
                               "av170001",
                               "AV170001",
                               AvToBv(170001),
                               "https://www.bilibili.com/video/av170001/?p=1",
                               "www.bilibili.com/video/" + AvToBv(170001)};
  // The heading must be the same for all the forms, which shows that each was reduced to the AV
  // number the sample is stored under.
  for (const std::string &form : forms) {
    SCOPED_TRACE(form);
    const auto result = Run({"--history", form});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, StartsWith("av170001  标题  (作者)\n"));
  }
  const auto none = Run({"--history", "av999"});
  EXPECT_EQ(none.exitCode, 1);
  // The message repeats the argument as it was typed, with its av prefix, not the number read from
  // it.
  EXPECT_EQ(none.err, "vexmoor: 没有 av999 的历史记录\n");
}

TEST_F(HistoryProgramTest, AFileThatIsNoDatabaseIsMovedAsideAndTheTableWorks) {
  const std::string junk = "this is not a database, but someone's notes\n";
  testing::WriteBytes(HistoryPath(), junk);
  const auto result = Run({"--print-table"});
  ExpectTablePrinted(result);
  // The pattern has to match the whole of standard error, so a further message before or after
  // this one fails the test.
  EXPECT_THAT(result.err, ::testing::MatchesRegex(
                              "vexmoor: history: .*vexmoor-history.sqlite3 was not a database; "
                              "moved it to .*vexmoor-history.sqlite3.broken-[0-9T]+Z and "
                              "started a new history\n"));
  int aside = 0;
  for (const auto &entry : fs::directory_iterator(m_dir.path()))
    if (entry.path().filename().string().find(".broken-") != std::string::npos) {
      ++aside;
      // The moved file must still hold the same bytes, since it may be something the user needs.
      EXPECT_EQ(testing::ReadBytes(entry.path().string()), junk);
    }
  EXPECT_EQ(aside, 1);
  // The run that found the junk also recorded its own three queries in the new history.
  EXPECT_EQ(CsvRows(Run({"--export-history"}).out).size(), 3u);
}

TEST_F(HistoryProgramTest, UnusableFileCostsOneLineAndNothingElse) {
  // A directory where the file should be: cannot be opened.
  fs::create_directory(HistoryPath());
  auto result = Run({"--print-table"});
  ExpectTablePrinted(result);
  EXPECT_THAT(result.err, ::testing::MatchesRegex("vexmoor: history: cannot use .*; going on "
                                                  "without history\n"));
  // Frees the path for the database made next. A directory can be removed this way only while it
  // is empty.
  fs::remove(HistoryPath());

  // Locked by another program for longer than the program waits.
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(HistoryPath().c_str(), &other), SQLITE_OK);
  // The exclusive transaction is left open on purpose: the lock lasts until sqlite3_close() below,
  // which rolls the insert back. Closing before Run() returns would let the program in.
  ASSERT_EQ(sqlite3_exec(other,
                         "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE x (y); "
                         "BEGIN EXCLUSIVE; INSERT INTO x VALUES (1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  result = Run({"--print-table"});
  sqlite3_close(other);
  ExpectTablePrinted(result);
  EXPECT_THAT(result.err, HasSubstr("(locked by another program); going on without history\n"));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

TEST_F(HistoryProgramTest, TwoCopiesRecordingAtOnceLoseNothing) {
  constexpr int kRuns = 8;
  auto runs = [this] {
    for (int i = 0; i < kRuns; ++i) {
      const auto result = Run({"--print-table"});
      EXPECT_EQ(result.exitCode, 0);
      // Having to wait for the other copy's write must not show up as a message either.
      EXPECT_EQ(result.err, "");
    }
  };
  std::thread first(runs), second(runs);
  first.join();
  second.join();
  const auto rows = CsvRows(Run({"--export-history"}).out);
  // Two threads, eight runs each, three videos a run: 48 rows. The query count checked next tells
  // a lost record from a query that was never made.
  EXPECT_EQ(int(rows.size()), 2 * kRuns * 3);
  EXPECT_EQ(m_queries.load(), 2 * kRuns * 3);
  std::set<std::string> plays;
  for (const std::string &row : rows)
    plays.insert(Field(row, 3));
  EXPECT_EQ(int(plays.size()), 2 * kRuns * 3) << "every query's figures are there";
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(HistoryPath().c_str(), &db), SQLITE_OK);
  sqlite3_stmt *check = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  // SQLite answers the check with the single row "ok" when the file is sound. The text belongs to
  // the statement, so it is compared before the statement is finalized.
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
  // Has to come before the close: sqlite3_close() refuses with SQLITE_BUSY while a statement is
  // still open.
  sqlite3_finalize(check);
  sqlite3_close(db);
}

// Another program's write that outlasts what a refresh waits for: a run
// that queries once has no next refresh, so it waits longer and loses nothing.
TEST_F(HistoryProgramTest, ARunThatQueriesOnceWaitsOutAnotherProgramsLongWrite) {
  using namespace std::chrono_literals;
  ASSERT_EQ(Run({"--print-table"}).exitCode, 0); // the file and its tables made
  struct Case {
    std::vector<std::string> args;
    // Rows the run must add: one for each of the three listed videos, but just one for --add,
    // which queries only the new video.
    std::size_t recorded;
  };
  // Guards the test of lock and its creation, so that queries arriving together take a single
  // lock. Both variables stand outside the loop because the handler refers to them and is still
  // installed when the next case begins.
  std::mutex mutex;
  std::unique_ptr<testing::HeldWriteLock> lock;
  for (const Case &c : {Case{{"--print-table"}, 3}, Case{{"--add", "10"}, 1}}) {
    SCOPED_TRACE(c.args[0]);
    const std::size_t before = CsvRows(Run({"--export-history"}).out).size();
    // Without this the second case would find the old lock still set and never take its own.
    lock.reset();
    // Taken at the first query: after the run has opened its history.
    m_site.SetHandler([&](const site::Request &request) {
      {
        const std::lock_guard guard(mutex);
        if (!lock)
          lock = std::make_unique<testing::HeldWriteLock>(HistoryPath(), 4s);
      }
      VideoRecord record;
      record.title = "视频" + request.id;
      record.play = std::to_string(1000 + m_queries++);
      return Reply::Xml(record.Xml());
    });
    const auto result = Run(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // If the lock was never obtained, the run had nothing to wait for and the row count below
    // would prove nothing.
    ASSERT_TRUE(lock && lock->taken());
    EXPECT_EQ(CsvRows(Run({"--export-history"}).out).size(), before + c.recorded);
  }
}

} // namespace
} // namespace vexmoor
