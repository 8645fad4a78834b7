// Followed uploaders in the history: a check's record, follower counts kept
// as figures are (an unchanged count only moves its last_seen), read back and
// exported as CSV, and read again once the file is opened anew.

#include "history/store_followers.h"
#include "store_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vexmoor::history {
namespace {

FollowerSample Count(std::int64_t time, std::int64_t followers) {
  return FollowerSample{time, time, followers, 42};
}

class FollowerStoreTest : public StoreTest {
protected:
  void Check(std::uint64_t mid, std::string name, std::int64_t newest, std::int64_t time,
             std::optional<std::int64_t> followers) {
    Error error;
    std::optional<FollowerSample> sample;
    if (followers)
      sample = Count(time, *followers);
    ASSERT_TRUE(
        RecordUploaderCheck(*m_store, {mid, std::move(name), newest, time}, time, sample, &error))
        << error.message;
  }
};

TEST_F(FollowerStoreTest, KeepsEachChecksRecordAndTheChangedCounts) {
  Check(3810021, "橘子汽水君", kT0 - kDay, kT0, 128000);
  Check(3810021, "橘子汽水君", kT0 - kDay, kT0 + 1800, 128000); // unchanged
  Check(3810021, "", kT0 + 100, kT0 + 3600, 128037);            // a name not seen keeps the old
  Check(5520017, "厨房里的阿杰", 0, kT0 + 3600, std::nullopt);  // no counts this time

  const auto record = UploaderOf(*m_store, 3810021);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "橘子汽水君");
  EXPECT_EQ(record->newest, kT0 + 100);
  EXPECT_EQ(record->checked, kT0 + 3600);
  EXPECT_FALSE(UploaderOf(*m_store, 1));

  const std::vector<FollowerSample> samples = FollowerSamples(*m_store, 3810021);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].time, kT0);
  EXPECT_EQ(samples[0].lastSeen, kT0 + 1800);
  EXPECT_EQ(samples[1].followers, 128037);
  EXPECT_EQ(FollowersAt(*m_store, 3810021, kT0 + 3599)->followers, 128000);
  EXPECT_FALSE(FollowersAt(*m_store, 3810021, kT0 - 1));
  EXPECT_TRUE(FollowerSamples(*m_store, 5520017).empty());
  EXPECT_EQ(Uploaders(*m_store).size(), 2u);
}

TEST_F(FollowerStoreTest, ExportsTheCountsAsCsv) {
  Check(3810021, "橘子, \"汽水\"", 0, kT0, 128000);
  Check(3810021, "橘子, \"汽水\"", 0, kT0 + 60, 128037);
  Check(5520017, "阿杰", 0, kT0, 45210);
  const std::string header = "mid,time,last_seen,followers,following,name\r\n";
  EXPECT_EQ(FollowersCsv(*m_store, {3810021}),
            header + "3810021,2027-01-15T08:00:00+00:00,2027-01-15T08:00:00+00:00,128000,42,"
                     "\"橘子, \"\"汽水\"\"\"\r\n"
                     "3810021,2027-01-15T08:01:00+00:00,2027-01-15T08:01:00+00:00,128037,42,"
                     "\"橘子, \"\"汽水\"\"\"\r\n");
  const std::string all = FollowersCsv(*m_store, {});
  EXPECT_THAT(all, ::testing::HasSubstr("\r\n5520017,2027-01-15T08:00:00+00:00,"));
  EXPECT_EQ(FollowersCsv(*m_store, {99}), header) << "an uploader never checked has no lines";
}

TEST_F(FollowerStoreTest, ASecondOpenOfTheFileReadsWhatWasKept) {
  Check(3810021, "橘子汽水君", kT0, kT0, 128000);
  m_store.reset();
  Error error;
  m_store = Store::Open(Path(), m_clock.clock(), &error);
  ASSERT_TRUE(m_store) << error.message;
  EXPECT_EQ(m_store->database().QueryInt("PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(FollowerSamples(*m_store, 3810021).size(), 1u);
}

} // namespace
} // namespace vexmoor::history
