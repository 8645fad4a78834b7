#pragma once

#include <functional>
#include <memory>

namespace vexmoor::pack {

class WindowHost;

/// A periodic timer on a window that calls `procedure` every periodMs. At most
/// one tick is pending however long the procedure runs; it ends with the window.
void SetTimer(WindowHost &window, int id, int periodMs, std::function<void()> procedure);

/// A periodic timer of a program without a window (the collector): ticks
/// as SetTimer's do; it stops when destroyed.
class Ticker {
public:
  Ticker(int periodMs, std::function<void()> procedure);
  ~Ticker();
  Ticker(const Ticker &) = delete;
  Ticker &operator=(const Ticker &) = delete;

private:
  struct Timer;
  std::unique_ptr<Timer> m_timer;
};

/// Test seam: every timer started afterwards runs with this period instead
/// (0 restores the given periods).
void OverrideTimerPeriod(int periodMs);

} // namespace vexmoor::pack
