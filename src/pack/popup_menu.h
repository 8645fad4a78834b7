#pragma once

#include <string>
#include <vector>

namespace vexmoor::pack {

/// Shows a menu (a QMenu named "PopupMenu") with one item per text (CP936)
/// at a point of the screen and waits until it closes. Returns the 1-based
/// index of the chosen item, 0 when it was closed without a choice.
int PopupMenu(const std::vector<std::string> &items, int screenX, int screenY);

/// An item of a menu that may carry a check mark.
struct MenuEntry {
  std::string text; ///< CP936
  bool checkable = false;
  bool checked = false;
};
/// The same with items that may be checked.
int PopupMenu(const std::vector<MenuEntry> &items, int screenX, int screenY);

} // namespace vexmoor::pack
