// A query runs off the window's thread: the refresh timer keeps ticking
// meanwhile, and still no second query starts before the first has ended.

#include "pack/timer.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;

class OffThreadQueryTest : public testing::SiteFixture {
protected:
  void TearDown() override {
    pack::OverrideTimerPeriod(0);
    SiteFixture::TearDown();
  }
};

TEST_F(OffThreadQueryTest, TimerTicksDuringASlowQueryStartNoSecondQuery) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "2|1|");
  std::atomic<int> entered{0};
  std::atomic<int> inFlight{0};
  std::atomic<int> mostInFlight{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> release{false};
  m_site.SetHandler([&](const site::Request &) {
    const int now = ++inFlight;
    mostInFlight = std::max(mostInFlight.load(), now);
    if (++entered == 3) { // the first request of the first timer refresh
      hold = true;
      while (!release)
        std::this_thread::sleep_for(1ms);
    }
    --inFlight;
    return Reply::Xml(testing::VideoRecord{}.Xml());
  });
  pack::OverrideTimerPeriod(20);
  // Runs inside the held query's wait, as timers do: ten periods of the
  // refresh timer pass before the query is let go.
  int enteredAtRelease = 0;
  QElapsedTimer clock;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    if (!hold)
      return;
    if (!clock.isValid())
      clock.start();
    if (clock.elapsed() < 200)
      return;
    enteredAtRelease = entered;
    release = true;
    poll.stop();
  });
  poll.start(5);
  testing::RunProgram(
      [&] { EXPECT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() >= 6; }, 20000)); });
  EXPECT_EQ(enteredAtRelease, 3);
  EXPECT_EQ(mostInFlight, 1);
  const std::vector<std::string> ids = RequestedIds();
  ASSERT_GE(ids.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(ids.begin(), ids.begin() + 6),
              ::testing::ElementsAre("1", "2", "1", "2", "1", "2"));
}

} // namespace
} // namespace vexmoor
