// The write-ahead log is copied back while the store is open: the database
// file grows and the log stays small, and a quiet while empties the log.

#include "store_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vexmoor::history {
namespace {

std::uintmax_t SizeOf(const std::string &path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

class CheckpointTest : public ::testing::Test {
protected:
  void Open(int idleMs) {
    StoreOptions options;
    options.idleCheckpointMs = idleMs;
    Error error;
    m_store = Store::Open(Path(), Clock(), &error, nullptr, options);
    ASSERT_TRUE(m_store) << error.message;
  }
  std::string Path() const { return m_dir.File(kHistoryFileName); }
  // One refresh of 50 rows whose figures all changed.
  void Refresh(int round) {
    Error error;
    ASSERT_TRUE(m_store->Begin(&error)) << error.message;
    for (int v = 0; v < 50; ++v)
      ASSERT_TRUE(
          m_store->Record(Obs(std::to_string(170000 + v), kT0 + 60 * round, round * 7 + v), &error))
          << error.message;
    ASSERT_TRUE(m_store->Commit(&error)) << error.message;
    ASSERT_TRUE(m_store->Fold(&error)) << error.message;
  }

  testing::TempDir m_dir;
  std::unique_ptr<Store> m_store;
};

TEST_F(CheckpointTest, TheFileGrowsAndTheLogStaysSmallWhileOpen) {
  Open(60'000);
  const std::uintmax_t start = SizeOf(Path());
  std::uintmax_t largestLog = 0, atHundred = 0;
  for (int round = 0; round < 1000; ++round) {
    Refresh(round);
    // A minute passes between two refreshes.
    m_store->WaitForCheckpoints();
    largestLog = std::max(largestLog, SizeOf(Path() + "-wal"));
    if (round == 100)
      atHundred = SizeOf(Path());
  }
  const std::uintmax_t end = SizeOf(Path());
  EXPECT_GT(atHundred, start) << "copied back while the store is open";
  EXPECT_GT(end, atHundred);
  EXPECT_GT(end, 1'500'000u) << "1 000 rounds of 50 rows are in the file itself";
  // One refresh and its fold touch about one page a video; without
  // checkpoints the log would hold every round (several MB).
  EXPECT_LT(largestLog, 512u * 1024) << "the log holds about one refresh";
  m_store.reset();
  EXPECT_EQ(SizeOf(Path() + "-wal"), 0u);
}

TEST_F(CheckpointTest, AQuietWhileEmptiesTheLog) {
  Open(50);
  for (int round = 0; round < 5; ++round)
    Refresh(round);
  m_store->WaitForCheckpoints();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SizeOf(Path() + "-wal") > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(SizeOf(Path() + "-wal"), 0u);
  EXPECT_EQ(m_store->Samples("170000").size(), 5u);
}

} // namespace
} // namespace vexmoor::history
