#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::pack {

class WindowHost;

/// The pack's modal message box (a QDialog named "MessageBox", its text
/// "MessageText", its buttons "MessageButton1"...), owned by and centred over
/// `owner` (over the screen when null), with the system sound on opening. One
/// button per label; standardButtons 0 means the labels take the place of a
/// standard set (a non-zero set with no labels gives one "OK"). While open,
/// mouse and keyboard input meant for any other window is dropped (not queued)
/// and everything else, timer ticks included, is dispatched. Returns the
/// 1-based index of the button that closed it, 0 when it was closed otherwise
/// (or the application is quitting). Texts are code page 936.
int MessageBox(const WindowHost *owner, std::string_view text, std::string_view caption, int icon,
               const std::vector<std::string> &buttonLabels, int standardButtons = 0);

} // namespace vexmoor::pack
