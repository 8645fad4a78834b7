#include "pack/timer.h"
#include "pack_window.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace vexmoor::pack::testing {
namespace {

class TimerTest : public PackWindowTest {
protected:
  void TearDown() override {
    OverrideTimerPeriod(0);
    PackWindowTest::TearDown();
  }
};

// However long the procedure runs, the ticks it overran do not pile up: the
// next pass of the loop delivers at most one.
TEST_F(TimerTest, ASlowProcedureLeavesAtMostOneTickPending) {
  constexpr int kPeriodMs = 5;
  int ticks = 0;
  const auto procedure = [&] {
    ++ticks;
    if (ticks == 1) {
      // The procedure's own work outlasts ten periods.
      QElapsedTimer busy;
      busy.start();
      while (!busy.hasExpired(10 * kPeriodMs)) {
      }
    }
  };
  SetTimer(host, 1, 60000, [] {});
  OverrideTimerPeriod(kPeriodMs); // only for timers set afterwards
  QTimer *timer = host.widget()->findChild<QTimer *>(QStringLiteral("PackTimer1"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 60000);
  SetTimer(host, 1, 60000, procedure);
  // Setting the same identifier again replaces the timer.
  EXPECT_EQ(host.widget()->findChildren<QTimer *>(QStringLiteral("PackTimer1")).size(), 1);
  EXPECT_EQ(timer->interval(), kPeriodMs);

  EXPECT_SOON(ticks >= 1);
  const int afterSlowTick = ticks;
  QCoreApplication::processEvents();
  EXPECT_LE(ticks - afterSlowTick, 1);
  EXPECT_SOON(ticks >= afterSlowTick + 3); // and it keeps ticking
}

TEST_F(TimerTest, TimerEndsWithTheWindow) {
  OverrideTimerPeriod(1);
  int ticks = 0;
  SetTimer(host, 7, 60000, [&] { ++ticks; });
  QPointer<QTimer> timer = host.widget()->findChild<QTimer *>(QStringLiteral("PackTimer7"));
  EXPECT_SOON(ticks > 0);
  host.PostClose();
  EXPECT_SOON(timer == nullptr);
  const int atEnd = ticks;
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, atEnd);
}

} // namespace
} // namespace vexmoor::pack::testing
