// Milestones told once, ever, and the rates of plays that say when the next
// one comes.

#include "history/milestones.h"
#include "history/rates.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace vexmoor::history {
namespace {

std::vector<std::string> Told(const std::vector<Milestone> &milestones) {
  std::vector<std::string> texts;
  for (const Milestone &m : milestones)
    texts.push_back(m.av + " " + kFigureNames[m.figure] + " " + MarkText(m.mark));
  return texts;
}

class MilestoneTest : public StoreTest {
protected:
  std::vector<std::string> Refresh(std::string av, std::int64_t time, std::int64_t plays,
                                   std::int64_t coins = 50) {
    Observation o = Obs(std::move(av), time, plays);
    o.figures[4] = coins;
    std::vector<Milestone> crossed;
    Error error;
    EXPECT_TRUE(m_store->Begin(&error)) << error.message;
    EXPECT_TRUE(m_store->Record(o, &error, &crossed)) << error.message;
    EXPECT_TRUE(m_store->Commit(&error)) << error.message;
    return Told(crossed);
  }
};

using Texts = std::vector<std::string>;

TEST_F(MilestoneTest, EachMarkIsToldOnceEvenAcrossRuns) {
  EXPECT_EQ(Refresh("1", kT0, 9'990), Texts{});
  EXPECT_EQ(Refresh("1", kT0 + 60, 10'001), Texts{"1 plays 1万"});
  EXPECT_EQ(Refresh("1", kT0 + 120, 10'002), Texts{});
  // Several marks at once, and coins beside plays.
  EXPECT_EQ(Refresh("1", kT0 + 180, 1'000'000, 10'000),
            (Texts{"1 plays 10万", "1 plays 100万", "1 coins 1万"}));
  // A drop and a rise again tells nothing a second time.
  EXPECT_EQ(Refresh("1", kT0 + 240, 999'000, 9'000), Texts{});
  EXPECT_EQ(Refresh("1", kT0 + 300, 1'000'100, 10'100), Texts{});

  // The next run reads what was told from the file.
  m_store.reset();
  m_store = Store::Open(Path(), m_clock.clock(), nullptr);
  ASSERT_TRUE(m_store);
  EXPECT_EQ(Refresh("1", kT0 + 360, 1'000'200, 10'200), Texts{});
  EXPECT_EQ(m_store->ToldMilestones("1", 0),
            (std::vector<std::int64_t>{10'000, 100'000, 1'000'000}));
  EXPECT_EQ(Refresh("1", kT0 + 420, 10'000'000), Texts{"1 plays 1000万"});
}

TEST_F(MilestoneTest, AVideoFirstSeenPastAMarkTellsNothingForIt) {
  EXPECT_EQ(Refresh("2", kT0, 150'000), Texts{});
  EXPECT_EQ(m_store->ToldMilestones("2", 0), (std::vector<std::int64_t>{10'000, 100'000}));
  EXPECT_EQ(Refresh("2", kT0 + 60, 1'000'000), Texts{"2 plays 100万"});

  // Plays hidden before: not known to have been below the mark.
  Observation hidden = Obs("3", kT0, 0);
  hidden.figures[0] = std::nullopt;
  Record(hidden);
  EXPECT_EQ(Refresh("3", kT0 + 60, 20'000), Texts{});
  EXPECT_EQ(Refresh("3", kT0 + 120, 100'000), Texts{"3 plays 10万"});

  // Straight through MilestonesCrossed, as a caller with its own figures would.
  ASSERT_TRUE(m_store->Begin());
  const Figures before{99'999, 0, 0, 99'999, 0, 0, 0};
  const Figures after{100'000, 0, 0, 100'000, 0, 0, 0};
  EXPECT_EQ(Told(m_store->MilestonesCrossed("4", before, after, kT0)),
            (Texts{"4 plays 10万", "4 favourites 10万"}));
  EXPECT_EQ(Told(m_store->MilestonesCrossed("4", before, after, kT0)), Texts{});
  EXPECT_EQ(Told(m_store->MilestonesCrossed("5", std::nullopt, after, kT0)), Texts{});
  ASSERT_TRUE(m_store->Commit());
}

TEST(MarkTextTest, WanUnits) {
  EXPECT_EQ(MarkText(10'000), "1万");
  EXPECT_EQ(MarkText(10'000'000), "1000万");
  EXPECT_EQ(NextPlaysMark(9'999), 10'000);
  EXPECT_EQ(NextPlaysMark(10'000), 100'000);
  EXPECT_EQ(NextPlaysMark(10'000'000), std::nullopt);
}

TEST_F(StoreTest, RatesAndTheNextMilestoneWhenSteady) {
  const std::int64_t now = kT0 + 2 * kDay;
  struct Case {
    const char *av;
    std::vector<std::pair<std::int64_t, std::int64_t>> plays; // age, value
    std::optional<double> hour, day;
    bool steady;
  } cases[] = {
      // 100 an hour for a day, then 120 in the last hour.
      {"steady", {{25 * kHour, 5'000}, {kDay, 5'100}, {kHour, 7'380}, {0, 7'500}}, 120, 100, true},
      // A burst: the last hour is three times the day.
      {"burst", {{kDay, 1'000}, {kHour, 1'000}, {0, 1'300}}, 300, 12.5, false},
      {"flat", {{kDay, 1'000}, {0, 1'000}}, 0, 0, false},
      // Younger than an hour: both from the first sample.
      {"young", {{30 * 60, 1'000}, {0, 1'100}}, 200, 200, true},
      {"one sample", {{0, 1'000}}, std::nullopt, std::nullopt, false},
  };
  for (const Case &c : cases) {
    for (const auto &[age, value] : c.plays)
      Record(Obs(c.av, now - age, value));
    Error error;
    const PlayRates rates = PlayRatesOf(*m_store, c.av, now, &error);
    ASSERT_FALSE(error) << error.message;
    ASSERT_EQ(rates.lastHour.has_value(), c.hour.has_value()) << c.av;
    if (c.hour) {
      EXPECT_DOUBLE_EQ(*rates.lastHour, *c.hour) << c.av;
      EXPECT_DOUBLE_EQ(*rates.lastDay, *c.day) << c.av;
    }
    EXPECT_EQ(rates.nextMark, 10'000) << c.av;
    EXPECT_EQ(rates.nextMarkTime.has_value(), c.steady) << c.av;
  }
  // 2 500 to go at the day's 100 an hour.
  EXPECT_EQ(PlayRatesOf(*m_store, "steady", now).nextMarkTime, now + 25 * kHour);
  EXPECT_TRUE(SteadyEnough(100, 150));
  EXPECT_FALSE(SteadyEnough(100, 201));
  EXPECT_FALSE(SteadyEnough(-5, -5));
}

} // namespace
} // namespace vexmoor::history
