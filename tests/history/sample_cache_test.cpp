// Inside a read session the store answers from what it read and wrote
// before; every answer must be the file's own, whatever happened between.

#include "history/growth.h"
#include "store_fixture.h"

#include <functional>
#include <sstream>

namespace vexmoor::history {
namespace {

std::string Text(const std::optional<std::int64_t> &v) { return v ? std::to_string(*v) : "-"; }
std::string Text(const std::optional<double> &v) { return v ? std::to_string(*v) : "-"; }
std::string Text(const Change &c) { return Text(c.delta) + "@" + std::to_string(c.since); }
std::string Text(const std::optional<Sample> &s) {
  if (!s)
    return "none";
  std::string out = std::to_string(s->time) + ".." + std::to_string(s->lastSeen);
  for (const auto &f : s->figures)
    out += " " + Text(f);
  return out;
}

std::string Text(const std::array<FigureGrowth, kFigureCount> &growth) {
  std::ostringstream out;
  for (const FigureGrowth &g : growth)
    out << Text(g.latest) << " " << g.latestTime << " " << Text(g.sinceRefresh) << " "
        << Text(g.day) << " " << Text(g.week) << " " << Text(g.month) << " " << Text(g.hour) << " "
        << Text(g.all) << " " << Text(g.today) << " " << Text(g.yesterday) << " "
        << Text(g.rates.lastHour) << " " << Text(g.rates.lastDay) << " " << Text(g.rates.nextMark)
        << " " << Text(g.rates.nextMarkTime) << "\n";
  return out.str();
}

// What the store answers about `av` at `now`: the growth, and the samples in
// force at and from times around the places a round reads.
std::string Answers(Store &store, const std::string &av, std::int64_t now) {
  std::string out = Text(GrowthOf(store, av, now));
  for (const std::int64_t back :
       std::initializer_list<std::int64_t>{0, 1, 59, 600, kHour, kHour + 1, kDay, kDay - 1,
                                           3 * kDay, 7 * kDay, 30 * kDay, 40 * kDay}) {
    out += "at " + Text(store.SampleAt(av, now - back)) + "\n";
    out += "from " + Text(store.SampleFrom(av, now - back)) + "\n";
  }
  out += "first " + Text(store.FirstSample(av)) + "\n";
  for (int count : {1, 2, 3, 20})
    for (const Sample &s : store.LatestSamples(av, count))
      out += "latest " + Text(std::optional(s)) + "\n";
  return out;
}

struct Step {
  std::int64_t gap;           // seconds after the step before
  std::int64_t plays;         // the figure this step sees
  std::string title = "标题"; // a new title is a new sample with the same figures
};

struct Case {
  const char *name;
  int rounds;
  std::function<Step(int round)> step;
  bool thin = false;        // thinning runs now and then
  bool otherWriter = false; // another connection records now and then
  bool rolledBack = false;  // a write now and then is rolled back
};

class SampleCacheTest : public StoreTest {};

TEST_F(SampleCacheTest, ReadSessionsAnswerAsTheFileDoes) {
  const Case cases[] = {
      {"moving every round", 400,
       [](int r) {
         return Step{600, 1000 + 7 * r};
       }},
      {"still", 200,
       [](int) {
         return Step{900, 5000};
       }},
      {"still, then moving, with a day's gap", 300,
       [](int r) {
         return Step{r == 150 ? 26 * kHour : 1200, r < 100 ? 100 : 100 + r};
       }},
      {"a new title with the same figures", 120,
       [](int r) {
         return Step{1800, 9000 + r / 10, r % 7 == 0 ? "标题" + std::to_string(r) : "标题"};
       }},
      {"a figure hidden now and then", 150,
       [](int r) {
         return Step{3000, r % 5 == 0 ? -1 : 400 + r};
       }},
      {"weeks of hours, thinned", 1200,
       [](int r) {
         return Step{kHour, 20'000 + r * (r % 3)};
       },
       true},
      {"another connection writes too", 200,
       [](int r) {
         return Step{700, 300 + r};
       },
       false, true},
      {"writes rolled back", 200,
       [](int r) {
         return Step{800, 600 + 2 * r};
       },
       false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string av = c.name;
    Error error;
    std::unique_ptr<Store> other =
        c.otherWriter ? Store::Open(Path(), m_clock.clock(), &error) : nullptr;
    std::int64_t now = kT0;
    for (int round = 0; round < c.rounds; ++round) {
      const Step step = c.step(round);
      now += step.gap;
      m_clock.Set(now);
      Observation o = Obs(av, now, step.plays, step.title);
      if (step.plays < 0)
        o.figures[0].reset();
      if (c.otherWriter && round % 9 == 4) {
        ASSERT_TRUE(other->RecordOne(o, &error)) << error.message;
      } else if (c.rolledBack && round % 11 == 3) {
        ASSERT_TRUE(m_store->Begin(&error)) << error.message;
        ASSERT_TRUE(m_store->Record(o, &error)) << error.message;
        m_store->Rollback();
      } else {
        Record(o);
      }
      m_store->Fold();
      if (c.thin && round % 50 == 49)
        while (m_store->ThinStep(now)) {
        }
      // Every round reads in a session, as a round does; every few rounds
      // the answers are held against the file's.
      ASSERT_TRUE(m_store->BeginRead(&error)) << error.message;
      const std::string cached = Answers(*m_store, av, now);
      m_store->EndRead();
      if (round % 7 == 0 || round + 1 == c.rounds) {
        const std::string plain = Answers(*m_store, av, now);
        ASSERT_EQ(cached, plain) << "round " << round;
      }
    }
  }
}

TEST_F(SampleCacheTest, AVideoWithoutSamplesAndOneFirstSeenInASession) {
  Error error;
  ASSERT_TRUE(m_store->BeginRead(&error));
  EXPECT_EQ(m_store->SampleAt("none", kT0), std::nullopt);
  EXPECT_TRUE(m_store->LatestSamples("none", 2).empty());
  m_store->EndRead();
  Record(Obs("new", kT0, 10));
  ASSERT_TRUE(m_store->BeginRead(&error));
  EXPECT_EQ(m_store->SampleAt("new", kT0 - 1), std::nullopt);
  EXPECT_EQ(m_store->LatestSamples("new", 2).size(), 1u);
  m_store->EndRead();
  Record(Obs("new", kT0 + 60, 11));
  ASSERT_TRUE(m_store->BeginRead(&error));
  const std::vector<Sample> latest = m_store->LatestSamples("new", 2);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[0].figures[0], 11);
  EXPECT_EQ(latest[1].figures[0], 10);
  EXPECT_FALSE(m_store->BeginRead()) << "one session at a time";
  m_store->EndRead();
}

} // namespace
} // namespace vexmoor::history
