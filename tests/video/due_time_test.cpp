// When a row is asked again: the rule's cases as a table, the waits of a
// still row over two hours, milestones near, and the settings.

#include "history/increments.h"
#include "video/due_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
// Noon of a China Standard Time day.
const std::int64_t kDayStart = history::ChinaDayStart(20'000);
// Twelve hours from either midnight, so that the rules for the turn of the day touch only the
// cases built on kMidnight.
const std::int64_t kNoon = kDayStart + 12 * kHour;
const std::int64_t kMidnight = kDayStart + 24 * kHour;

TEST(DueTimeTest, EachKindOfRowIsDueWhenItsWaitIsOver) {
  struct Case {
    const char *what;
    // The cases fill this by position: last asked, last changed, published, pinned, not shown,
    // near a milestone. Times are in seconds, and 0 stands where a case gives no time.
    RowPace row;
    std::int64_t now;
    bool due;
    DueRule rule = {};
  };
  // Turns off the growing waits: a still row is due again after one round. A row that is not shown
  // keeps its long wait even so.
  DueRule fixed;
  fixed.adaptive = false;
  // Lowers the cap, so a row still for hours is due after 5 minutes where the default rule would
  // wait 30.
  DueRule shortWaits;
  shortWaits.longestWait = 5 * kMinute;
  // An ask 55 seconds ago counts as a full minute, so a timer that fires slightly early does not
  // lose a round. Around midnight the day matters more than the wait: at 30 seconds before it the
  // next round falls in the new day, so a still row is asked now, but at 90 seconds before it one
  // more round fits and the row waits. A row not shown gets only the first round of the new day.
  const Case cases[] = {
      {"never asked", {}, kNoon, true},
      {"moved at the last round", {kNoon - kMinute, kNoon - kMinute}, kNoon, true},
      {"moved, asked half an interval ago", {kNoon - 30, kNoon - 30}, kNoon, false},
      {"a timer a little early", {kNoon - kMinute + 5, kNoon - kMinute + 5}, kNoon, true},
      {"still for one interval: waits two", {kNoon - kMinute, kNoon - 2 * kMinute}, kNoon, false},
      {"... and is asked at two", {kNoon - 2 * kMinute, kNoon - 3 * kMinute}, kNoon, true},
      {"still for hours, asked 20 minutes ago",
       {kNoon - 20 * kMinute, kNoon - 5 * kHour},
       kNoon,
       false},
      {"still for hours, asked 30 minutes ago",
       {kNoon - 30 * kMinute, kNoon - 5 * kHour},
       kNoon,
       true},
      {"the longest wait a setting",
       {kNoon - 5 * kMinute, kNoon - 5 * kHour},
       kNoon,
       true,
       shortWaits},
      {"published an hour ago", {kNoon - kMinute, kNoon - 5 * kHour, kNoon - kHour}, kNoon, true},
      {"published 49 hours ago",
       {kNoon - kMinute, kNoon - 5 * kHour, kNoon - 49 * kHour},
       kNoon,
       false},
      {"pinned", {kNoon - kMinute, kNoon - 5 * kHour, 0, true}, kNoon, true},
      {"near a milestone",
       {kNoon - kMinute, kNoon - 5 * kHour, 0, false, false, true},
       kNoon,
       true},
      {"not shown, asked 59 minutes ago",
       {kNoon - 59 * kMinute, 0, 0, false, true},
       kNoon - 6,
       false},
      {"not shown, asked an hour ago", {kNoon - kHour, 0, 0, false, true}, kNoon, true},
      {"not shown and pinned, asked a minute ago",
       {kNoon - kMinute, 0, 0, true, true},
       kNoon,
       false},
      {"still, first round after midnight",
       {kMidnight - 30, kMidnight - 5 * kHour},
       kMidnight + 30,
       true},
      {"not shown, first round after midnight",
       {kMidnight - 30, 0, 0, false, true},
       kMidnight + 30,
       true},
      {"still, last round before midnight",
       {kMidnight - 3 * kMinute, kMidnight - 5 * kHour},
       kMidnight - 30,
       true},
      {"not shown, last round before midnight",
       {kMidnight - 3 * kMinute, 0, 0, false, true},
       kMidnight - 30,
       false},
      {"still, the round before the last",
       {kMidnight - 3 * kMinute, kMidnight - 5 * kHour},
       kMidnight - 90,
       false},
      {"fixed round: still, asked a round ago",
       {kNoon - kMinute, kNoon - 5 * kHour},
       kNoon,
       true,
       fixed},
      {"fixed round: asked a moment ago", {kNoon - 1, kNoon - 1}, kNoon, true, fixed},
      {"fixed round: not shown, asked a round ago",
       {kNoon - kMinute, 0, 0, false, true},
       kNoon,
       false,
       fixed},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsDue(c.row, c.now, c.rule), c.due) << c.what;
}

// A row that stops moving at noon, asked by rounds a minute apart whenever
// it is due: its waits double up to the longest, and a move brings it back.
TEST(DueTimeTest, AStillRowWaitsTwiceAsLongEachTimeUntilItMoves) {
  const DueRule rule;
  // Asked and changed at the same moment, so the first wait is a single interval.
  RowPace row{kNoon, kNoon};
  std::vector<std::int64_t> gaps;
  for (std::int64_t now = kNoon + kMinute; now <= kNoon + 3 * kHour; now += kMinute) {
    if (!IsDue(row, now, rule))
      continue;
    // The gap has to be taken before askedAt is overwritten on the next line.
    gaps.push_back((now - row.askedAt) / kMinute);
    row.askedAt = now;
    // Holds once: the first due round from minute 140 on is minute 151, and changedAt then lies
    // past the two-hour bound.
    if (now >= kNoon + 2 * kHour + 20 * kMinute && row.changedAt < kNoon + 2 * kHour)
      row.changedAt = now; // moves again
  }
  // The asks fall at minutes 1, 3, 7, 15 and 31, where doubling to 32 is cut to 30, then at 61,
  // 91, 121 and 151. The move at 151 starts again with asks at 152, 154, 158 and 166; the next, at
  // 182, lies past the three hours.
  EXPECT_THAT(gaps, ElementsAre(1, 2, 4, 8, 16, 30, 30, 30, 30, 1, 2, 4, 8));
}

TEST(DueTimeTest, TheNextQueryIsTheFirstRoundThatFindsTheRowDue) {
  const DueRule rule;
  const RowPace rows[] = {
      {kNoon - 10 * kMinute, kNoon - 5 * kHour},         // 20 more minutes
      {kNoon - kMinute, kNoon - 2 * kMinute},            // two minutes after its last
      {kNoon - 30, kNoon - 30},                          // a minute after its last
      {kNoon - 20 * kMinute, 0, 0, false, true},         // not shown: 40 more minutes
      {kMidnight - 10 * kMinute, kMidnight - 5 * kHour}, // the day's last round
      {kMidnight - 10 * kMinute, 0, 0, false, true},     // the next day's first
  };
  for (const RowPace &row : rows) {
    // Forty seconds is no whole interval, so the rounds do not line up with askedAt, and an answer
    // computed as askedAt plus the wait would miss the grid.
    const std::int64_t nextRound = row.askedAt + 40;
    const std::int64_t at = NextAskedAt(row, nextRound, rule);
    ASSERT_GE(at, nextRound);
    ASSERT_EQ((at - nextRound) % rule.interval, 0) << "on the rounds' grid";
    EXPECT_TRUE(IsDue(row, at, rule)) << row.askedAt - kNoon;
    // When the answer is nextRound itself there is no earlier round to test. Otherwise the round
    // just before it must find the row not due, or the answer would come too late.
    if (at > nextRound) {
      EXPECT_FALSE(IsDue(row, at - rule.interval, rule)) << row.askedAt - kNoon;
    }
  }
}

TEST(DueTimeTest, AFigureNearItsNextMarkCountsAsMoving) {
  // The zeros fill unused places and must not be taken as marks: 100 000 is past the last real one
  // and is near nothing.
  const std::int64_t marks[] = {10'000, 100'000, 0, 0};
  struct Case {
    std::int64_t value;
    double perHour;
    // How far to look ahead, in seconds, while the rate is per hour: 1 800 at 2 000 an hour adds 1
    // 000.
    std::int64_t ahead;
    bool near;
  };
  // Two per cent of 10 000 is 200, so nearness begins at 9 800. From 9 000, half an hour at 2 000
  // an hour gives 10 000 and is near; at 1 000 an hour it gives 9 500 and is not. For the mark 100
  // 000 the margin is 2 000, so 99 000 is inside.
  const Case cases[] = {
      {9'800, 0, 0, true},           // within 2 %
      {9'799, 0, 0, false},          // just outside
      {9'000, 2'000, 1'800, true},   // reaches 9 800 within half an hour at its rate
      {9'000, 1'000, 1'800, false},  // does not
      {9'000, -5'000, 1'800, false}, // a drop brings no mark nearer
      {99'000, 0, 0, true},          // the next mark is 10万
      {100'000, 0, 0, false},        // past every mark
  };
  for (const Case &c : cases)
    EXPECT_EQ(NearMark(c.value, c.perHour, c.ahead, marks), c.near) << c.value;

  // From a row of the model: plays, favourites or coins, at the rate of their last move.
  const DueRule rule;
  VideoRow row;
  row.state = RowState::kFresh;
  row.askedAt = kNoon;
  row.changedAt = kNoon - kHour;
  // The last move took one hour, from changedBefore to changedAt, so the difference between
  // figures and figuresBefore is directly the rate per hour.
  row.changedBefore = kNoon - 2 * kHour;
  row.figures[0].value = 500;
  row.figures[3].value = 9'000; // favourites
  row.figuresBefore[3] = 7'000;
  EXPECT_TRUE(PaceOfRow(row, kNoon, rule).nearMilestone) << "2 000 an hour, half an hour ahead";
  // The rate falls to 10 an hour, which brings 9 000 only to 9 005 in half an hour.
  row.figuresBefore[3] = 8'990;
  EXPECT_FALSE(PaceOfRow(row, kNoon, rule).nearMilestone);
  // Within 200 of 10 000 already, so one figure is enough while the others stay far from a mark.
  row.figures[4].value = 9'850; // coins
  EXPECT_TRUE(PaceOfRow(row, kNoon, rule).nearMilestone);
  row.state = RowState::kUnknown;
  EXPECT_TRUE(PaceOfRow(row, kNoon, rule).hidden);
}

TEST(DueTimeTest, SettingsTakeWholeValuesInRangeAndSayWhyNot) {
  struct Case {
    const char *value;
    std::int64_t minutes;
    bool warns;
  };
  // Unset and empty both mean the default of 30 without a warning. A number outside 1 to 120, or
  // one with other characters after it, also gives 30 but warns.
  const Case waits[] = {{nullptr, 30, false}, {"", 30, false},   {"1", 1, false},
                        {"120", 120, false},  {"45", 45, false}, {"0", 30, true},
                        {"121", 30, true},    {"5m", 30, true},  {"-3", 30, true}};
  for (const Case &c : waits) {
    const LongestWaitSetting setting = ParseMaxWaitMinutes(c.value);
    EXPECT_EQ(setting.minutes, c.minutes) << (c.value ? c.value : "null");
    EXPECT_EQ(setting.warning.has_value(), c.warns) << (c.value ? c.value : "null");
  }
  EXPECT_EQ(ParseAdaptive("0").adaptive, false);
  EXPECT_EQ(ParseAdaptive("1").adaptive, true);
  // An empty optional means that nothing was chosen, which differs from false. An unreadable word
  // also leaves it empty, and only the warning tells the two apart.
  EXPECT_FALSE(ParseAdaptive(nullptr).adaptive.has_value());
  EXPECT_FALSE(ParseAdaptive("").warning.has_value());
  EXPECT_FALSE(ParseAdaptive("no").adaptive.has_value());
  EXPECT_TRUE(ParseAdaptive("no").warning.has_value());
}

} // namespace
} // namespace vexmoor
