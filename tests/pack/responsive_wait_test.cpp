#include "pack/responsive_wait.h"
#include "pack/timer.h"
#include "pack_window.h"

#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QExposeEvent>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace vexmoor::pack::testing {
namespace {

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
  explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
  std::atomic<int> paints{0};

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

class ResponsiveWaitTest : public PackWindowTest {
protected:
  void TearDown() override {
    OverrideTimerPeriod(0);
    PackWindowTest::TearDown();
  }

  // Work that lasts until `release` holds (or 10 s, so a frozen loop fails
  // instead of hanging).
  static void WorkUntil(const std::atomic<bool> &release) {
    QElapsedTimer clock;
    clock.start();
    while (!release && !clock.hasExpired(10000))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// While the work runs on its thread, an expose of the window is painted and
// timers tick; the wait ends only when the work has, with its result.
TEST_F(ResponsiveWaitTest, ExposeDuringTheWaitIsPaintedAtOnce) {
  PaintCounter counter(host.widget());
  std::atomic<bool> release{false};
  bool paintedDuringWait = false;
  QTimer::singleShot(0, host.widget(), [&] {
    const int before = counter.paints;
    QCoreApplication::postEvent(host.widget()->windowHandle(),
                                new QExposeEvent(QRegion(host.widget()->rect())));
    auto *poll = new QTimer(host.widget());
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll, before] {
      if (counter.paints > before) {
        paintedDuringWait = IsWaiting();
        release = true;
        poll->deleteLater();
      }
    });
    poll->start(1);
  });
  const int result = RunOffThread([&] {
    WorkUntil(release);
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(paintedDuringWait);
  EXPECT_FALSE(IsWaiting());
}

// A pack timer that falls due during a wait ticks once the wait is over, never
// inside it; other timers go on ticking.
TEST_F(ResponsiveWaitTest, PackTimerTicksWaitForTheEnd) {
  OverrideTimerPeriod(2);
  std::vector<bool> tickInsideWait;
  SetTimer(host, 7, 60000, [&] { tickInsideWait.push_back(IsWaiting()); });
  std::atomic<bool> release{false};
  int plainTicks = 0;
  QTimer plain; // an ordinary timer still ticks in the wait
  QObject::connect(&plain, &QTimer::timeout, &plain, [&] {
    if (++plainTicks >= 20)
      release = true;
  });
  plain.start(2);
  RunResponsively([&] { WorkUntil(release); });
  plain.stop();
  EXPECT_GE(plainTicks, 20);
  EXPECT_TRUE(tickInsideWait.empty());
  EXPECT_SOON(tickInsideWait.size() >= 1);
  EXPECT_THAT(tickInsideWait, ::testing::Each(false));
}

TEST_F(ResponsiveWaitTest, WorkRunsInlineOffTheGuiThreadAndFailuresComeBack) {
  std::thread::id workThread;
  std::thread other([&] { RunResponsively([&] { workThread = std::this_thread::get_id(); }); });
  const std::thread::id otherId = other.get_id();
  other.join();
  EXPECT_EQ(workThread, otherId);

  RunResponsively([&] { workThread = std::this_thread::get_id(); });
  EXPECT_NE(workThread, std::this_thread::get_id()) << "on the GUI thread the work moves off it";

  EXPECT_THROW(RunResponsively([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(IsWaiting());
}

} // namespace
} // namespace vexmoor::pack::testing
