// The real binary on a team's database: --copy-history run twice, and the
// shared list's --add, --remove and --status.

#include "history/history_store.h"
#include "history/pg_store.h"
#include "history/shared_list.h"
#include "support/child_process.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vexmoor {
namespace {

using testing::ChildProcess;
using ::testing::HasSubstr;

// Runs the built program as a child process against a PostgreSQL database and checks its exit
// codes, its messages and what it leaves in the tables. GoogleTest makes a new fixture for each
// test, so each starts with its own directory, server and empty database "team". Run() drives the
// program. The tests then open the same address through the history classes, to read back what the
// program wrote or to set up the state it reports on.
class TeamProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    VEXMOOR_NEED_POSTGRES();
    ASSERT_TRUE(m_server.ready()) << m_server.why();
    ASSERT_TRUE(m_server.CreateDatabase("team")) << m_server.why();
    m_address = m_server.Address("team");
    m_binary = m_dir.File("vexmoor");
    // The program is run from the temporary directory because the history and list files the copy
    // test writes are put beside it there; --copy-history is given only the destination.
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
  }
  // Waits for the program to end, so what it wrote can be checked as soon as this returns. With
  // team set, the database address goes in through VEXMOOR_HISTORY; otherwise that entry holds no
  // value, and the copy gets its address as an argument.
  ChildProcess::Result Run(const std::vector<std::string> &args, bool team = false) {
    std::vector<std::string> argv{m_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::optional<std::string>> env = {{"TZ", "UTC"}};
    env["VEXMOOR_HISTORY"] = team ? std::optional<std::string>(m_address) : std::nullopt;
    ChildProcess program(argv, env);
    return program.Wait();
  }

  testing::TempDir m_dir;
  testing::PostgresServer m_server;
  std::string m_address;
  std::string m_binary;
};

// Every sample, name and told milestone once, and the list's rows; nothing twice.
TEST_F(TeamProgramTest, TheCopyRunTwiceBringsEverythingOnce) {
  const Clock clock;
  history::Error error;
  {
    // Held only within this block, so the store is closed before the file is opened again below
    // and read by the program.
    std::unique_ptr<history::Store> store =
        history::Store::Open(m_dir.File(history::kHistoryFileName), clock, &error);
    ASSERT_TRUE(store) << error.message;
    for (int i = 0; i < 50; ++i)
      for (const char *av : {"170001", "170002", "170003"}) {
        history::Observation o;
        o.av = av;
        o.time = 1'800'000'000 + i * 60;
        // The division is integral, so observations come in pairs with equal figures. Plays reach
        // 10,000 at i = 20 and end at 10,014: one milestone for each video, three in all.
        o.figures = {9'990 + i / 2, 2, 3, 4, 5, 6, 7}; // past 1万 on the way
        // One change of title at i = 25 gives each of the three videos two titles, the six
        // expected below.
        o.title = i < 25 ? "旧标题" : "新标题";
        o.uploader = "作者";
        ASSERT_TRUE(store->RecordOne(o, &error)) << error.message;
      }
  }
  testing::WriteBytes(m_dir.File("zuvure.ini"), "170003|170002|170001|BV1xx411c7mD|");
  std::unique_ptr<history::Store> local =
      history::Store::Open(m_dir.File(history::kHistoryFileName), clock, &error);
  ASSERT_TRUE(local) << error.message;
  // Taken from the store, not written as the 150 observations recorded, so the test doesn't depend
  // on how repeated figures are kept.
  const std::int64_t samples = local->SampleCount();

  const ChildProcess::Result first = Run({"--copy-history", m_address});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("复制了 " + std::to_string(samples) +
                                   " 个记录、6 个标题、3 个里程碑、4 行列表"));
  const ChildProcess::Result second = Run({"--copy-history", m_address});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // Zero counts with exit code 0: a repeated copy is a success that finds nothing new.
  EXPECT_THAT(second.err, HasSubstr("复制了 0 个记录、0 个标题、0 个里程碑、0 行列表"));

  std::unique_ptr<history::PgStore> team = history::PgStore::Open(m_address, &error);
  ASSERT_TRUE(team) << error.message;
  EXPECT_EQ(team->SampleCount(), samples);
  for (const char *av : {"170001", "170002", "170003"}) {
    const auto theirs = team->Samples(av), ours = local->Samples(av);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(theirs[i].time, ours[i].time);
      EXPECT_EQ(theirs[i].lastSeen, ours[i].lastSeen);
      EXPECT_EQ(theirs[i].figures, ours[i].figures);
    }
    EXPECT_EQ(team->ToldMilestones(av, 0), local->ToldMilestones(av, 0));
  }
  std::unique_ptr<history::SharedList> list = history::SharedList::Open(m_address, &error);
  ASSERT_TRUE(list) << error.message;
  const auto rows = list->Rows();
  ASSERT_EQ(rows.size(), 4u);
  // The table's order: the file's last entry is its first row.
  EXPECT_EQ(rows[0].first, 2u); // BV1xx411c7mD
  EXPECT_EQ(rows[1].first, 170001u);
  // A password in the address is never printed.
  const ChildProcess::Result refused = Run({"--copy-history", "mysql://u:s3cret@h/db"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err.find("s3cret"), std::string::npos) << refused.err;
}

TEST_F(TeamProgramTest, TheSharedListFromTheCommandLine) {
  const ChildProcess::Result added =
      Run({"--add", "https://www.bilibili.com/video/av170001"}, true);
  EXPECT_EQ(added.exitCode, 0) << added.err;
  EXPECT_THAT(added.out, HasSubstr("已添加到共享列表 av170001"));
  // The same video as a bare number instead of a link: the duplicate is found by its id, not by
  // the text typed.
  EXPECT_THAT(Run({"--add", "170001"}, true).out, HasSubstr("共享列表里已有 av170001"));
  EXPECT_EQ(Run({"--add", "170002"}, true).exitCode, 0);
  EXPECT_EQ(Run({"--add", "没有视频"}, true).exitCode, 1);
  const ChildProcess::Result removed = Run({"--remove", "av170002"}, true);
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_THAT(removed.out, HasSubstr("已从共享列表删除 av170002"));
  // The row went with the removal above, so a second one fails.
  EXPECT_EQ(Run({"--remove", "170002"}, true).exitCode, 1);

  // A collector that has asked the one row left.
  history::Error error;
  std::unique_ptr<history::SharedList> list = history::SharedList::Open(m_address, &error);
  ASSERT_TRUE(list) << error.message;
  const std::int64_t now = Clock().Now();
  const auto taken = list->Claim("alpha", 30, now, 120);
  // 170002 was removed, so 170001 is the one row left to claim.
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_TRUE(list->Release("alpha", {{170001, now + 60, now, now, 0, false, "1;"}}));
  ASSERT_TRUE(list->Heartbeat("alpha", now, now, 1));
  // Its times lie one and two hours back, so the status must neither count this collector nor name
  // it.
  ASSERT_TRUE(list->Heartbeat("long-gone", now - 3600, now - 7200, 1));
  const ChildProcess::Result status = Run({"--status"}, true);
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("（1 行）"));
  EXPECT_THAT(status.out, HasSubstr("活着的收集器：1"));
  EXPECT_THAT(status.out, HasSubstr("alpha：上次一批"));
  // alpha was the last to ask the list's single row, so its share is 1 of 1.
  EXPECT_THAT(status.out, HasSubstr("负责 1 行（100%）"));
  EXPECT_EQ(status.out.find("long-gone"), std::string::npos);
}

} // namespace
} // namespace vexmoor
