// A write that fails (another program holds the lock) keeps its figures and
// they arrive with the next write that works.

#include "history/recorder.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vexmoor::history {
namespace {

// Another connection that holds the write lock until released.
class Locker {
public:
  explicit Locker(const std::string &path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    // The store's own thread may be copying its log back right now.
    sqlite3_busy_timeout(m_db, 10000);
    EXPECT_EQ(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~Locker() { Release(); }
  void Release() {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
  }

private:
  sqlite3 *m_db = nullptr;
};

class RecorderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetZone("UTC");
    StoreOptions options;
    options.busyTimeoutMs = 50;
    Error error;
    m_store = Store::Open(m_dir.File(kHistoryFileName), m_clock.clock(), &error, nullptr, options);
    ASSERT_TRUE(m_store) << error.message;
  }
  void AddRefresh(Recorder &recorder, int round, int rows) {
    for (int v = 0; v < rows; ++v)
      recorder.Add(Obs(std::to_string(v), kT0 + 60 * round, 1000 * round + v));
  }

  testing::TempDir m_dir;
  TestClock m_clock;
  std::unique_ptr<Store> m_store;
};

TEST_F(RecorderTest, AFailedWriteIsKeptAndWrittenWithTheNext) {
  Recorder recorder(m_store.get());
  AddRefresh(recorder, 0, 3);
  ASSERT_TRUE(recorder.Write());
  EXPECT_TRUE(recorder.Works());

  {
    Locker other(m_store->path());
    AddRefresh(recorder, 1, 3);
    Error error;
    EXPECT_FALSE(recorder.Write(&error));
    EXPECT_EQ(error.kind, ErrorKind::kLocked) << error.message;
    EXPECT_FALSE(recorder.Works());
    EXPECT_EQ(recorder.Pending(), 3u);
    AddRefresh(recorder, 2, 3);
    EXPECT_FALSE(recorder.Write());
    EXPECT_EQ(recorder.Pending(), 6u);
  }
  AddRefresh(recorder, 3, 3);
  Error error;
  ASSERT_TRUE(recorder.Write(&error)) << error.message;
  EXPECT_TRUE(recorder.Works()) << "works again";
  EXPECT_EQ(recorder.Pending(), 0u);
  for (int v = 0; v < 3; ++v) {
    const std::vector<Sample> samples = m_store->Samples(std::to_string(v));
    ASSERT_EQ(samples.size(), 4u) << "every round's figures of row " << v;
    for (int round = 0; round < 4; ++round) {
      EXPECT_EQ(samples[round].time, kT0 + 60 * round);
      EXPECT_EQ(samples[round].figures[0], 1000 * round + v);
    }
  }
}

TEST_F(RecorderTest, KeepsAtMostItsBoundDroppingTheOldest) {
  Recorder recorder(m_store.get(), 4);
  {
    Locker other(m_store->path());
    for (int round = 0; round < 3; ++round) {
      AddRefresh(recorder, round, 2);
      EXPECT_FALSE(recorder.Write());
    }
    EXPECT_EQ(recorder.Pending(), 4u);
    EXPECT_EQ(recorder.Dropped(), 2u);
  }
  ASSERT_TRUE(recorder.Write());
  EXPECT_EQ(m_store->Samples("0").size(), 2u) << "rounds 1 and 2; round 0 was dropped";
  EXPECT_EQ(m_store->Samples("0").front().time, kT0 + 60);

  Recorder off(nullptr);
  off.Add(Obs("1", kT0, 1));
  EXPECT_FALSE(off.Write());
  EXPECT_EQ(off.Pending(), 0u);
}

TEST_F(RecorderTest, MilestonesComeWithTheWriteThatKeepsThem) {
  Recorder recorder(m_store.get());
  recorder.Add(Obs("1", kT0, 9'000));
  ASSERT_TRUE(recorder.Write());
  recorder.Add(Obs("1", kT0 + 60, 10'000));
  std::vector<Milestone> crossed;
  {
    Locker other(m_store->path());
    EXPECT_FALSE(recorder.Write(nullptr, &crossed));
    EXPECT_TRUE(crossed.empty());
  }
  ASSERT_TRUE(recorder.Write(nullptr, &crossed));
  ASSERT_EQ(crossed.size(), 1u);
  EXPECT_EQ(crossed[0].mark, 10'000);
}

// A round of many rows is written many samples to a statement, and a new
// connection reads every video's last state at once: what each row keeps is
// the same as when they were written one by one.
TEST_F(RecorderTest, ARoundOfManyRowsKeepsEveryRowsSamplesAndMilestonesOnce) {
  constexpr int kRows = 100; // three full statements and a remainder
  Recorder recorder(m_store.get());
  for (int v = 0; v < kRows; ++v)
    recorder.Add(Obs(std::to_string(v), kT0, 9'990 + v)); // rows 10 and up pass 10 000
  // The same figures again for the last row, whose sample is not yet
  // written, in the same write: seen again, not a new sample.
  recorder.Add(Obs("99", kT0 + 30, 9'990 + 99));
  std::vector<Milestone> crossed;
  ASSERT_TRUE(recorder.Write(nullptr, &crossed));
  EXPECT_TRUE(crossed.empty()) << "a first sample past a mark is no crossing";
  ASSERT_EQ(m_store->Samples("99").size(), 1u);
  EXPECT_EQ(m_store->Samples("99")[0].lastSeen, kT0 + 30);

  // The next run of the program: a fresh connection on the same file.
  m_store.reset();
  Error error;
  m_store = Store::Open(m_dir.File(kHistoryFileName), m_clock.clock(), &error);
  ASSERT_TRUE(m_store) << error.message;
  Recorder next(m_store.get());
  for (int v = 0; v < kRows; ++v)
    next.Add(Obs(std::to_string(v), kT0 + 60, v % 2 == 0 ? 9'990 + v : 10'005 + v));
  ASSERT_TRUE(next.Write(nullptr, &crossed));
  // Odd rows below 10 crossed 10 000 now; the rest had passed it already.
  std::vector<std::string> told;
  for (const Milestone &m : crossed)
    told.push_back(m.av);
  EXPECT_EQ(told, (std::vector<std::string>{"1", "3", "5", "7", "9"}));
  for (int v = 0; v < kRows; ++v) {
    const std::vector<Sample> samples = m_store->Samples(std::to_string(v));
    ASSERT_EQ(samples.size(), v % 2 == 0 ? 1u : 2u) << "row " << v;
    EXPECT_EQ(samples.back().lastSeen, kT0 + 60) << "row " << v;
    EXPECT_EQ(samples.back().figures[0], v % 2 == 0 ? 9'990 + v : 10'005 + v);
  }
}

// A fresh connection takes each video's latest sample as its last, however
// many of its samples wait in the recent table to be folded: the same
// figures again are seen again, not a new sample.
TEST_F(RecorderTest, AFreshConnectionTakesEachVideosLatestSample) {
  constexpr int kRows = 150; // more than a write folds
  Recorder recorder(m_store.get());
  for (int round = 0; round < 3; ++round) {
    for (int v = 0; v < kRows; ++v)
      recorder.Add(Obs(std::to_string(v), kT0 + 60 * round, 1'000 + v + round));
    ASSERT_TRUE(recorder.Write());
  }
  m_store.reset();
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(m_dir.File(kHistoryFileName).c_str(), &db), SQLITE_OK);
    sqlite3_stmt *most = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  db, "SELECT max(n) FROM (SELECT count(*) AS n FROM recent GROUP BY video)", -1,
                  &most, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(most), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int(most, 0), 2) << "no video has several recent samples";
    sqlite3_finalize(most);
    sqlite3_close(db);
  }
  Error error;
  m_store = Store::Open(m_dir.File(kHistoryFileName), m_clock.clock(), &error);
  ASSERT_TRUE(m_store) << error.message;
  Recorder next(m_store.get());
  for (int v = 0; v < kRows; ++v)
    next.Add(Obs(std::to_string(v), kT0 + 180, 1'000 + v + 2));
  ASSERT_TRUE(next.Write());
  for (int v = 0; v < kRows; ++v) {
    const std::vector<Sample> samples = m_store->Samples(std::to_string(v));
    ASSERT_EQ(samples.size(), 3u) << "row " << v;
    EXPECT_EQ(samples.back().time, kT0 + 120) << "row " << v;
    EXPECT_EQ(samples.back().lastSeen, kT0 + 180) << "row " << v;
  }
}

} // namespace
} // namespace vexmoor::history
