// Figures at the ends of 64 bits, as an older run may have stored them: every
// difference the history takes stays a fall or a rise of the right sign, and
// none overflows (the sanitizer build halts on signed overflow).

#include "history/growth.h"
#include "history/increment_points.h"
#include "history/increments.h"
#include "history/rates.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace vexmoor::history {
namespace {

constexpr std::int64_t kLargestStep = INT64_MAX; // the largest difference kept

class ExtremeFiguresTest : public StoreTest {
protected:
  // Every figure at `first` two days before `now`, an hour before `now`,
  // and at `last` at `now`.
  void RecordSwing(const std::string &av, std::int64_t first, std::int64_t last, std::int64_t now) {
    for (const auto &[at, value] :
         {std::pair{now - 2 * kDay, first}, {now - kHour, first}, {now, last}}) {
      Observation o = Obs(av, at, value);
      o.figures.fill(value);
      Record(o);
    }
  }
};

TEST_F(ExtremeFiguresTest, DifferencesKeepTheirSignWithoutOverflow) {
  const std::int64_t now = kT0 + 30 * kDay;
  const struct {
    const char *av;
    std::int64_t first, last, step;
    const char *mark;
  } cases[] = {
      {"1", INT64_MAX, INT64_MIN, -kLargestStep, "\u25BC"},
      {"2", INT64_MIN, INT64_MAX, kLargestStep, "\u25B2"},
      {"3", INT64_MIN, -1, INT64_MAX, "\u25B2"},
      {"4", 0, INT64_MIN, -kLargestStep, "\u25BC"},
      {"5", INT64_MAX, 0, -INT64_MAX, "\u25BC"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.av);
    RecordSwing(c.av, c.first, c.last, now);
    const auto growth = GrowthOf(*m_store, c.av, now);
    for (int f = 0; f < kFigureCount; ++f) {
      EXPECT_EQ(growth[f].day.delta, c.step) << f;
      EXPECT_EQ(growth[f].hour.delta, c.step) << f;
      EXPECT_EQ(growth[f].sinceRefresh.delta, c.step) << f;
      EXPECT_EQ(growth[f].all.delta, c.step) << f;
      EXPECT_EQ(growth[f].today, c.step) << f;
      EXPECT_EQ(GrowthNote(growth[f].day).rfind(c.mark, 0), 0u) << GrowthNote(growth[f].day);
      EXPECT_EQ(SignedCount(growth[f].day).front(), c.step > 0 ? '+' : '-');
    }
    Error error;
    const auto days = DailyIncrements(*m_store, c.av, INT64_MIN, INT64_MAX, &error);
    ASSERT_FALSE(error) << error.message;
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(days.back().delta[0], c.step);
    const PlayRates rates = PlayRatesOf(*m_store, c.av, now, &error);
    ASSERT_TRUE(rates.lastHour.has_value());
    EXPECT_EQ(*rates.lastHour > 0, c.step > 0);

    const std::vector<Increment> points =
        IncrementPoints({{now - 2 * kHour, c.first}, {now - kHour, c.first}, {now, c.last}},
                        IncrementBucket::kHour, now - 3 * kHour, now);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().value, c.step);
  }
}

} // namespace
} // namespace vexmoor::history
