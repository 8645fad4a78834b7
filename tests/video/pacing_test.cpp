/*
 * Checks when the next request and the next round may start, with no real waiting. Pacing is
 * handed each time and its random draws, so every expected moment can be worked out by hand. A
 * start makes the next moment PaceTime::max(), and the matching end sets the real one, so starts
 * and ends must come in pairs.
 */
#include "video/pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;

PaceTime At(PaceClock::duration since) { return PaceTime{} + since; }

TEST(PacingTest, RequestsOneSecondApartWithJitterNeverTwoAtOnce) {
  std::vector<double> draws{0.0, 0.5, 0.999999};
  std::size_t next = 0;
  Pacing pacing(60s, [&] { return draws[next++ % draws.size()]; });
  EXPECT_EQ(pacing.NextRequestAt(), PaceTime::min()) << "the first goes at once";

  struct Step {
    PaceClock::duration start, end, next;
  };
  // Gaps count from the start of a request: draw 0 gives 820 ms, 0.5 gives 1010 and nearly 1 gives
  // 1200. The fourth request reuses draw 0 and could be followed at 3850 ms, but its reply ends at
  // 5030, which wins.
  const Step steps[] = {
      {0ms, 100ms, 820ms},      // 1 s - 20 %, and the margin for the wire
      {820ms, 920ms, 1830ms},   // halfway
      {1830ms, 1930ms, 3030ms}, // 1 s + 20 % (within rounding)
      {3030ms, 5030ms, 5030ms}, // a slow reply: right after it ended
  };
  for (const Step &step : steps) {
    pacing.RequestStarted(At(step.start));
    EXPECT_EQ(pacing.NextRequestAt(), PaceTime::max()) << "while it runs";
    pacing.RequestEnded(At(step.end));
    EXPECT_NEAR(std::chrono::duration<double>(pacing.NextRequestAt() - PaceTime{}).count(),
                std::chrono::duration<double>(step.next).count(), 1e-3);
  }
}

TEST(PacingTest, RoundsOneIntervalApartAndBackingOffAfterRefusals) {
  Pacing pacing(60s, [] { return 0.5; });
  EXPECT_EQ(pacing.NextRoundAt(), PaceTime::min());
  struct Round {
    std::chrono::seconds start, end;
    bool refused;
    std::chrono::seconds next, backOff;
  };
  // The normal interval counts from a round's start, a back-off from its end: 160 s plus 120 s is
  // 280 s. Each further refusal doubles it until 3840 s is cut to 3600 s.
  const Round rounds[] = {
      {0s, 35s, false, 60s, 0s},           // one interval after it began
      {60s, 150s, false, 150s, 0s},        // longer than the interval: right after it
      {150s, 160s, true, 280s, 120s},      // 2 minutes
      {280s, 281s, true, 521s, 240s},      // 4
      {521s, 522s, true, 1002s, 480s},     // 8
      {1002s, 1003s, true, 1963s, 960s},   // 16
      {1963s, 1964s, true, 3884s, 1920s},  // 32
      {3884s, 3885s, true, 7485s, 3600s},  // 60 at most
      {7485s, 7486s, true, 11086s, 3600s}, // and stays there
      {11086s, 11100s, false, 11146s, 0s}, // the normal interval returns
  };
  for (const Round &round : rounds) {
    SCOPED_TRACE(round.start.count());
    pacing.RoundStarted(At(round.start));
    EXPECT_EQ(pacing.NextRoundAt(), PaceTime::max()) << "while it runs";
    pacing.RoundEnded(At(round.end), round.refused);
    EXPECT_EQ(pacing.NextRoundAt(), At(round.next));
    EXPECT_EQ(pacing.backOff(), round.backOff);
  }
}

TEST(PacingTest, RefreshSecondsSetting) {
  struct Case {
    const char *value;
    long long seconds;
    bool warned;
  };
  // The whole text must be digits, so even a leading space is refused, and a number too large for
  // 64 bits warns instead of wrapping around.
  const Case cases[] = {
      {nullptr, 60, false},
      {"", 60, false},
      {"30", 30, false},
      {"86400", 86400, false},
      {"29", 60, true},
      {"86401", 60, true},
      {"60s", 60, true},
      {" 60", 60, true},
      {"-60", 60, true},
      {"1e3", 60, true},
      {"99999999999999999999", 60, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const RefreshIntervalSetting setting = ParseRefreshSeconds(c.value);
    EXPECT_EQ(setting.interval.count(), c.seconds);
    EXPECT_EQ(setting.warning.has_value(), c.warned);
  }
  // The escape byte is written out as \x1B, so printing the warning cannot send a control sequence
  // to the terminal.
  EXPECT_EQ(ParseRefreshSeconds("\x1b[2J").warning,
            "vexmoor: VEXMOOR_REFRESH_SECONDS=\"\\x1B[2J\" is not a whole number of seconds "
            "from 30 to 86400; using 60");
}

} // namespace
} // namespace vexmoor
