// Daily increments by the site's day (China Standard Time) while the local
// zone is Berlin's: samples a minute either side of midnight in Beijing fall
// on two days, though in Berlin they are on one afternoon.

#include "history/csv.h"
#include "history/increments.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace vexmoor::history {
namespace {

const std::int64_t kDayStart = ChinaDayStart(ChinaDayOf(kT0)); // 2027-01-15 00:00 +08:00

class IncrementsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetZone("Europe/Berlin");
    struct {
      std::int64_t at;
      std::int64_t plays;
    } samples[] = {
        {kDayStart + 1 * kHour, 100},            // 01-15, the first day
        {kDayStart + 10 * kHour, 150},           //
        {kDayStart + 24 * kHour - 60, 200},      // 23:59 in Beijing
        {kDayStart + 24 * kHour + 60, 230},      // 00:01 on 01-16
        {kDayStart + 30 * kHour, 260},           //
        {kDayStart + 3 * kDay + 5 * kHour, 300}, // 01-18; nothing seen on 01-17
        {kDayStart + 4 * kDay + 1 * kHour, 300}, // 01-19: seen unchanged
    };
    for (const auto &s : samples) {
      Observation o = Obs("9", s.at, s.plays);
      if (s.at == kDayStart + 3 * kDay + 5 * kHour)
        o.figures[1] = std::nullopt; // danmaku hidden
      if (s.at == kDayStart + 4 * kDay + 1 * kHour)
        o.figures[1] = std::nullopt;
      Record(o);
    }
  }
  void TearDown() override { SetZone("UTC"); }
};

TEST_F(IncrementsTest, EachDayCountsFromTheLastFigureBeforeIt) {
  Error error;
  const std::vector<DayIncrement> days =
      DailyIncrements(*m_store, "9", INT64_MIN, INT64_MAX, &error);
  ASSERT_FALSE(error) << error.message;
  ASSERT_EQ(days.size(), 4u);
  const struct {
    const char *date;
    std::optional<std::int64_t> plays, danmaku;
  } expected[] = {
      {"2027-01-15", 100, 0},           // from the first sample
      {"2027-01-16", 60, 0},            // 260 - 200: the minute before midnight was the 15th's
      {"2027-01-18", 40, std::nullopt}, // 300 - 260, from the last figure before the empty 17th
      {"2027-01-19", 0, std::nullopt},  // seen, unchanged
  };
  for (std::size_t i = 0; i < days.size(); ++i) {
    EXPECT_EQ(ChinaDate(days[i].day), expected[i].date);
    EXPECT_EQ(days[i].delta[0], expected[i].plays) << expected[i].date;
    EXPECT_EQ(days[i].delta[1], expected[i].danmaku) << expected[i].date;
    EXPECT_EQ(days[i].delta[6], 0) << expected[i].date;
  }
}

TEST_F(IncrementsTest, TodayAndYesterdayFollowTheClock) {
  const struct {
    std::int64_t now;
    std::optional<std::int64_t> today, yesterday;
  } cases[] = {
      {kDayStart + 4 * kDay + 2 * kHour, 0, 40},            // on 01-19
      {kDayStart + 5 * kDay + 1 * kHour, std::nullopt, 0},  // 01-20: nothing seen yet
      {kDayStart + 2 * kDay + 5 * kHour, std::nullopt, 60}, // 01-17, as it was then
      {kDayStart - 60, std::nullopt, std::nullopt},         // before the first sample
  };
  for (const auto &c : cases) {
    m_clock.Set(c.now);
    Error error;
    const RecentIncrements recent =
        RecentIncrementsOf(*m_store, "9", m_clock.clock().Now(), &error);
    ASSERT_FALSE(error) << error.message;
    EXPECT_EQ(recent.todays[0], c.today) << ChinaDate(recent.today);
    EXPECT_EQ(recent.yesterdays[0], c.yesterday) << ChinaDate(recent.today);
  }
  EXPECT_EQ(RecentIncrementsOf(*m_store, "unknown", kT0).todays[0], std::nullopt);
}

TEST_F(IncrementsTest, DailyCsvHasOneLinePerDaySeen) {
  Record(Obs("8", kDayStart + 2 * kDay + 3 * kHour, 7));
  EXPECT_EQ(DailyCsv(*m_store, {}, false),
            "av,date,plays,danmaku,comments,favourites,coins,likes,shares\r\n"
            "9,2027-01-15,100,0,0,0,0,0,0\r\n"
            "9,2027-01-16,60,0,0,0,0,0,0\r\n"
            "9,2027-01-18,40,,0,0,0,0,0\r\n"
            "9,2027-01-19,0,,0,0,0,0,0\r\n"
            "8,2027-01-17,0,0,0,0,0,0,0\r\n");
  EXPECT_EQ(DailyCsv(*m_store, {"7"}, true),
            "\xEF\xBB\xBF"
            "av,date,plays,danmaku,comments,favourites,coins,likes,shares\r\n");
}

TEST(ChinaDayTest, DatesAndDayStarts) {
  EXPECT_EQ(ChinaDate(0), "1970-01-01");
  EXPECT_EQ(ChinaDate(ChinaDayOf(kT0)), "2027-01-15");
  EXPECT_EQ(ChinaDayOf(ChinaDayStart(20000)), 20000);
  EXPECT_EQ(ChinaDayOf(ChinaDayStart(20000) - 1), 19999);
  EXPECT_EQ(ChinaDate(ChinaDayOf(951782400)), "2000-02-29"); // 2000-02-29 08:00 +08:00
  EXPECT_EQ(ChinaDayOf(-8 * 3600 - 1), -1);
}

} // namespace
} // namespace vexmoor::history
