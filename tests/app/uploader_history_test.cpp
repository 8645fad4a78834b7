// The real binary's command line over followed uploaders' history: their
// followers as CSV, one uploader's latest count and growth, and plain words
// for an uploader with none kept or a MID that is none.

#include "history/history_store.h"
#include "history/store_followers.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace vexmoor {
namespace {

using testing::ChildProcess;
using ::testing::HasSubstr;

// SetUp records four follower counts of one uploader in a history file beside the binary, and each
// test then runs the command line over it and checks exit code, output or error text. The sample
// times are counted back from the present. Run puts the binary's path before the arguments and
// sets TZ to UTC, which fixes the offset seen in the CSV.
class UploaderHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_binary = m_dir.File("vexmoor");
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
    const Clock clock;
    // The store is local to SetUp, so it is gone before a test starts the binary on the same file.
    auto store = history::Store::Open(m_dir.File(history::kHistoryFileName), clock, nullptr);
    ASSERT_TRUE(store);
    // Two days of counts: yesterday's last 1000, today's 1100, now 1234.
    const std::int64_t now = std::int64_t(std::time(nullptr));
    const std::pair<std::int64_t, std::int64_t> counts[] = {
        {now - 2 * 86400, 900}, {now - 86400 - 60, 1000}, {now - 7200, 1100}, {now - 60, 1234}};
    for (const auto &[time, followers] : counts)
      ASSERT_TRUE(history::RecordUploaderCheck(*store, {3810021, "橘子汽水君", 0, time}, time,
                                               history::FollowerSample{time, time, followers, 42}));
  }

  ChildProcess::Result Run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{m_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess program(argv, {{"TZ", "UTC"}});
    return program.Wait();
  }

  testing::TempDir m_dir;
  std::string m_binary;
};

TEST_F(UploaderHistoryTest, ExportsTheFollowersAsCsv) {
  const ChildProcess::Result result = Run({"--export-history", "--uploader", "3810021"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::StartsWith("mid,time,last_seen,followers,following,name\r\n"));
  // One header line and four samples make five line ends.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5);
  // The closing $ ties this row to the end of the output: the newest sample, 1234, comes last.
  EXPECT_THAT(result.out,
              ::testing::ContainsRegex(
                  "\r\n3810021,[-0-9T:]+\\+00:00,[-0-9T:]+\\+00:00,1234,42,橘子汽水君\r\n$"));
  EXPECT_EQ(Run({"--export-history", "--uploader", "UID:3810021"}).out, result.out);
  // "all" gives the same text because the store holds just this one uploader.
  EXPECT_EQ(Run({"--export-history", "--uploader", "all"}).out, result.out);
}

TEST_F(UploaderHistoryTest, PrintsTheLatestFollowersAndTheirGrowth) {
  const ChildProcess::Result result = Run({"--history", "UID:3810021"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("UID:3810021  橘子汽水君\n"));
  // The count, then its growth: 1234 - 1100 = 134, 1234 - 1000 = 234 and 1234 - 900 = 334. The
  // last figure repeats because no count older than the 900 was recorded.
  EXPECT_THAT(result.out,
              ::testing::ContainsRegex("followers +1,234 +\\+134 +\\+234 +\\+334 +\\+334"));
  EXPECT_THAT(result.out, HasSubstr("今日 "));
}

TEST_F(UploaderHistoryTest, SaysWhenThereIsNothingToShow) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char *says;
  };
  // Exit code 1 is for a valid MID with nothing kept, 2 for arguments that cannot be used. The
  // prefix is accepted in lower case and printed back as UID.
  const Case cases[] = {
      {{"--history", "uid:42"}, 1, "no followers kept for UID:42"},
      {{"--export-history", "--uploader", "abc"}, 2, "abc is not a MID"},
      {{"--export-history", "--uploader"}, 2, "takes a MID"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    const ChildProcess::Result result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_THAT(result.err, HasSubstr(c.says));
  }
}

} // namespace
} // namespace vexmoor
