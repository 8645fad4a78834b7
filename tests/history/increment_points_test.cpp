/*
 * Checks how a series of running totals is turned into increments per hour or per day in China.
 * Most of the work is a table of cases run through one parameterized test, each giving a range,
 * its samples and the increments wanted. The fixture sets the local zone to Berlin around each
 * case, so a bucket cut by local time would show up as a wrong start. A separate test checks the
 * bucket boundaries themselves.
 */
#include "history/increment_points.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vexmoor::history {

// Has to stand in the namespace of Increment: gtest finds it by argument-dependent lookup when it
// prints a failed comparison, and that lookup would not reach into the unnamed namespace below.
void PrintTo(const Increment &i, std::ostream *os) {
  *os << "{" << i.start << ", " << i.value << "}";
}

namespace {

constexpr std::int64_t kJan1 = 1'704'067'200; // 2024-01-01 00:00 UTC, 08:00 in Beijing
constexpr std::int64_t kH = 3600;
// 2024-01-02 00:00 in Beijing: 2024-01-01 16:00 UTC, 17:00 in Berlin.
constexpr std::int64_t kChinaJan2 = kJan1 + 16 * kH;

struct Case {
  std::string name;
  IncrementBucket bucket;
  std::int64_t from, to;
  std::vector<IncrementSample> samples;
  std::vector<Increment> want;
};

class IncrementPointsTest : public ::testing::TestWithParam<Case> {
protected:
  // The buckets must not follow the local zone: Berlin is neither UTC nor UTC+8.
  void SetUp() override {
    // The value is copied into a string because setenv may invalidate the pointer. The flag keeps
    // an unset TZ apart from an empty one, so that TearDown can restore either.
    const char *old = std::getenv("TZ");
    m_oldTz = old != nullptr ? old : "";
    m_hadTz = old != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (m_hadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string m_oldTz;
  bool m_hadTz = false;
};

TEST_P(IncrementPointsTest, GivesEachBucketsLastValueMinusTheOneBefore) {
  const Case &c = GetParam();
  EXPECT_EQ(IncrementPoints(c.samples, c.bucket, c.from, c.to), c.want);
}

// In the first case hour 0 has no earlier value and counts from its own first, 130 - 100 = 30;
// hour 1 counts from the last value before it, 190 - 130 = 60. Hours without samples give no
// entry, so after a gap the whole growth of 20 - 8 = 12 lands in the hour where values return.
const Case kCases[] = {
    {"HoursInUtc",
     IncrementBucket::kHour,
     kJan1,
     kJan1 + 3 * kH,
     {{kJan1 + 60, 100}, {kJan1 + 1800, 130}, {kJan1 + kH + 5, 150}, {kJan1 + 2 * kH - 1, 190}},
     {{kJan1, 30}, {kJan1 + kH, 60}}},
    {"ChinaDaysAcrossBeijingMidnight",
     IncrementBucket::kChinaDay,
     kJan1,
     kJan1 + 3 * 86400,
     {{kChinaJan2 - 3600, 1000},
      {kChinaJan2 - 60, 1200}, // 23:59 in Beijing: still January 1st
      {kChinaJan2 + 60, 1210}, // 00:01 in Beijing: January 2nd
      {kChinaJan2 + 86400 - 60, 1500}},
     {{kChinaJan2 - 86400, 200}, {kChinaJan2, 300}}},
    {"AGapCarriesItsGrowthToTheNextBucket",
     IncrementBucket::kHour,
     kJan1,
     kJan1 + 10 * kH,
     {{kJan1 + 10, 5}, {kJan1 + 20, 8}, {kJan1 + 4 * kH + 10, 20}},
     {{kJan1, 3}, {kJan1 + 4 * kH, 12}}},
    {"TheFirstBucketCountsFromItsFirstValue",
     IncrementBucket::kHour,
     kJan1 - 5 * kH,
     kJan1 + kH,
     {{kJan1 + 100, 40}, {kJan1 + 200, 45}},
     {{kJan1, 5}}},
    {"ValuesBeforeTheRangeAreTheBaseOnly",
     IncrementBucket::kHour,
     kJan1 + kH,
     kJan1 + 2 * kH,
     {{kJan1 + 100, 40}, {kJan1 + kH + 100, 45}, {kJan1 + 3 * kH, 99}},
     {{kJan1 + kH, 5}}},
    {"HiddenValuesAreSkippedAndDropsStay",
     IncrementBucket::kHour,
     kJan1,
     kJan1 + 2 * kH,
     {{kJan1 + 1, 50}, {kJan1 + 2, std::nullopt}, {kJan1 + 3, 60}, {kJan1 + kH + 1, 45}},
     {{kJan1, 10}, {kJan1 + kH, -15}}},
    {"NothingGivesNothing", IncrementBucket::kChinaDay, kJan1, kJan1 + 86400, {}, {}},
};

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, IncrementPointsTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return info.param.name; });

TEST(IncrementBucketTest, ChinaDaysStartAtBeijingMidnightAndReadingStartsABucketEarlier) {
  EXPECT_EQ(BucketStart(kChinaJan2 + 5, IncrementBucket::kChinaDay), kChinaJan2);
  EXPECT_EQ(BucketStart(kChinaJan2 - 1, IncrementBucket::kChinaDay), kChinaJan2 - 86400);
  // Rounds down before 1970 too; plain integer division would cut toward zero and give 0.
  EXPECT_EQ(BucketStart(-1, IncrementBucket::kHour), -3600);
  // 90 seconds in, the bucket starts at kJan1, and reading starts one hour before that to find a
  // base for the first bucket.
  EXPECT_EQ(IncrementReadFrom(kJan1 + 90, IncrementBucket::kHour), kJan1 - kH);
}

} // namespace
} // namespace vexmoor::history
