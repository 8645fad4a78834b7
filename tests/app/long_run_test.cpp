// The window's run over many refreshes and against hostile replies: the
// history's log is copied back while it runs, a failed history write is
// told and made good, a huge title is kept short.

#include "history/history_store.h"
#include "platform/codepage.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "video/site_settings.h"
#include "watchlist/program_parts.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/refresh_status.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

Reply ViewReply(const std::string &aid, std::int64_t plays, const std::string &title) {
  Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  reply.body = R"({"code":0,"message":"0","data":{"aid":)" + aid + R"(,"title":")" + title +
               R"(","owner":{"name":"作者"},"stat":{"view":)" + std::to_string(plays) +
               R"(,"danmaku":2,"reply":3,"favorite":4,"coin":5,"like":6,"share":7}}})";
  return reply;
}

std::uintmax_t SizeOf(const std::string &path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

class LongRunTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    m_site.SetKeepAlive(true);
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    // Each refresh here asks every row, as the fixed round does.
    setenv("VEXMOOR_ADAPTIVE", "0", 1);
    ReloadSettings();
    // Every query brings new figures, so that every refresh writes.
    m_site.SetHandler([this](const site::Request &request) {
      if (request.path == testing::kBatchPath)
        return testing::BatchReply(request, [this](const std::string &) { return ++m_plays; });
      return ViewReply(request.QueryValue("aid").value_or("0"), ++m_plays, "视频");
    });
    // Each reading a second later: every refresh's samples have times of their own.
    m_seams.clock = Clock([this] { return m_now.fetch_add(1) + 1; });
    m_seams.requestGap = 0ms;
    testing::SetProgramSeams(m_seams);
    std::string list;
    for (int row = 50; row >= 1; --row)
      list += std::to_string(170000 + row) + "|";
    testing::WriteBytes(m_dir.File("zuvure.ini"), list);
  }
  void TearDown() override {
    unsetenv("VEXMOOR_WEB_API");
    unsetenv("VEXMOOR_ADAPTIVE");
    SiteFixture::TearDown();
  }
  std::string HistoryFile() const { return m_dir.File(history::kHistoryFileName); }

  std::atomic<std::int64_t> m_plays{0};
  std::atomic<std::int64_t> m_now{1'800'000'000};
};

// Refreshes every 50 ms: while the program runs, the database file takes the
// samples. A refresh writes about 70 KiB of log and a commit copies the log
// back itself only past 8 MiB, so the file grows before the 100th refresh
// only through the program's own checkpoints. How large the log grows
// meanwhile depends on how fast the disk syncs: printed, not bounded.
TEST_F(LongRunTest, TheHistoryLogIsCopiedBackWhileTheWindowRuns) {
  m_seams.refreshPeriod = 50ms;
  testing::SetProgramSeams(m_seams);
  std::uintmax_t largestLog = 0;
  std::uintmax_t database = 0;
  std::size_t refreshes = 0;
  testing::RunProgram([&] {
    const std::uintmax_t first = SizeOf(HistoryFile());
    EXPECT_TRUE(testing::WaitUntil(
        [&] {
          largestLog = std::max(largestLog, SizeOf(HistoryFile() + "-wal"));
          database = SizeOf(HistoryFile());
          std::size_t asked = 0; // rows, whether by batch or by view query
          for (const site::Request &request : m_site.Requests())
            asked += testing::NamedAids(request).size();
          refreshes = asked / 50;
          return database > first + 16 * 1024 || refreshes >= 100;
        },
        120000));
    EXPECT_GT(database, first + 16 * 1024)
        << "the file grew from " << first << " bytes in " << refreshes << " refreshes";
  });
  std::printf("database %ju bytes after %zu refreshes, largest log %ju bytes\n", database,
              refreshes, largestLog);
}

// Another program holds the history's write lock through a refresh: the
// window says under the table that the history cannot be written, then that
// it works again, and the figures of the failed refresh arrive with the next.
TEST_F(LongRunTest, AFailedHistoryWriteIsToldAndMadeGood) {
  const auto notice = [] {
    return QString::fromStdString(Cp936ToUtf8(RefreshStatusLine.HistoryNotice()));
  };
  testing::RunProgram([&] {
    ProgramParts &parts = testing::Program();
    EXPECT_EQ(notice(), QString());
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(HistoryFile().c_str(), &other), SQLITE_OK);
    // The program may be writing or copying its log back right now.
    sqlite3_busy_timeout(other, 10000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ::testing::internal::CaptureStderr();
    RefreshAllVideos(parts);
    testing::Settle(20000);
    EXPECT_FALSE(parts.historyWorks);
    EXPECT_TRUE(notice().startsWith(QString::fromUtf8("历史记录暂时无法写入")))
        << notice().toStdString();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    RefreshAllVideos(parts);
    testing::Settle(20000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(parts.historyWorks);
    EXPECT_EQ(notice(), QString::fromUtf8("历史记录又能写入了。"));
    EXPECT_THAT(err, ::testing::HasSubstr("could not record the figures"));
    EXPECT_THAT(err, ::testing::HasSubstr("written again"));
  });
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(HistoryFile().c_str(), &db), SQLITE_OK);
  sqlite3_stmt *count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM samples", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 150) << "three refreshes of 50 rows";
  sqlite3_finalize(count);
  sqlite3_close(db);
}

// A title of 10 MiB is kept to 1 000 characters, and its tooltip to a few
// short lines.
TEST_F(LongRunTest, AHugeTitleIsKeptShort) {
  std::string huge;
  while (huge.size() < 10u * 1024 * 1024)
    huge += "标";
  m_site.SetHandler([&huge](const site::Request &request) {
    return ViewReply(request.QueryValue("aid").value_or("0"), 1, huge);
  });
  testing::WriteBytes(m_dir.File("zuvure.ini"), "170001|");
  testing::RunProgram([&] {
    const VideoRow &row = testing::Program().list.Row(0);
    std::string kept;
    for (int i = 0; i < 999; ++i)
      kept += "标";
    EXPECT_EQ(row.title, kept + "…");
    auto *table = qobject_cast<QTableView *>(VideoTable.widget());
    ASSERT_NE(table, nullptr);
    const QString tip = table->model()->index(0, kTitleColumn - 1).data(Qt::ToolTipRole).toString();
    const QStringList lines = tip.split('\n');
    EXPECT_LE(lines.size(), 10);
    for (const QString &line : lines)
      EXPECT_LE(line.size(), 81);
    EXPECT_THAT(tip.toStdString(), ::testing::HasSubstr("作者"));
  });
}

// A reply past 16 MiB fails its row, and the row's tooltip says so in
// Chinese alone.
TEST_F(LongRunTest, AReplyTooLargeIsToldInChinese) {
  m_site.SetHandler([](const site::Request &) {
    Reply endless = ViewReply("170001", 1, "x");
    endless.body = "x";
    endless.repeatBodyBytes = 64u * 1024 * 1024;
    return endless;
  });
  testing::WriteBytes(m_dir.File("zuvure.ini"), "170001|");
  testing::RunProgram([&] {
    EXPECT_EQ(testing::Program().list.Row(0).state, RowState::kNotRefreshed);
    const std::string tip = VideoTable.ToolTip(1, kAvColumn);
    EXPECT_THAT(tip, ::testing::HasSubstr("未能刷新：网站的回复太大"));
    EXPECT_THAT(tip, ::testing::Not(::testing::HasSubstr("reply")));
  });
}

} // namespace
} // namespace vexmoor
