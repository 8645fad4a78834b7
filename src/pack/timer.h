#pragma once

#include <functional>

namespace vexmoor::pack {

class WindowHost;

/// A periodic timer on a window that calls `procedure` every periodMs. At most
/// one tick is pending however long the procedure runs; it ends with the window.
void SetTimer(WindowHost &window, int id, int periodMs, std::function<void()> procedure);

/// Test seam: every timer started afterwards runs with this period instead
/// (0 restores the given periods).
void OverrideTimerPeriod(int periodMs);

} // namespace vexmoor::pack
