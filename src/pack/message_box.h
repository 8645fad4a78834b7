#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::pack {

class WindowHost;

/// The pack's modal message box, centred over its owner, with the information
/// sound for icon 64. While open, mouse and keyboard input meant for any other
/// window is dropped (not queued) and everything else, timer ticks included, is
/// dispatched. Returns the 1-based index of the button that closed it, 0 when
/// it was closed otherwise (or the application is quitting).
int MessageBox(const WindowHost *owner, std::string_view text, std::string_view caption,
               int icon, const std::vector<std::string> &buttonLabels, int standardButtons = 0);

} // namespace vexmoor::pack
