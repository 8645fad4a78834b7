#pragma once

namespace vexmoor::pack {

class HostWidget;

/// Tells the host (SetCovered) whenever other windows come to hide all of its
/// window, and when it can be seen again, from the X11 stacking order. On
/// other platforms this does nothing, and the host relies on exposure and
/// minimizing alone.
void WatchCoverage(HostWidget &host);

} // namespace vexmoor::pack
