#pragma once

namespace vexmoor::pack {

class HostWidget;

/// Tells the host (SetCovered) when the window system reports its window
/// fully covered by other windows, and when it is seen again. Only X11 says
/// so, and not for windows a compositing manager redirects; elsewhere this
/// does nothing and the host relies on exposure and minimizing alone.
void WatchCoverage(HostWidget &host);

} // namespace vexmoor::pack
