#pragma once

#include <string>
#include <vector>

namespace vexmoor::pack {

/// Shows a menu (a QMenu named "PopupMenu") with one item per text (CP936)
/// at a point of the screen and waits until it closes. Returns the 1-based
/// index of the chosen item, 0 when it was closed without a choice.
int PopupMenu(const std::vector<std::string> &items, int screenX, int screenY);

} // namespace vexmoor::pack
