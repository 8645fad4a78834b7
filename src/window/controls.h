#pragma once

// The seven control objects of the main window. They exist (empty, without
// windows) for the whole run; StartUp gives each its window, and
// DestroyControlWindows takes the windows away after the loop.

#include "pack/controls.h"
#include "pack/window_host.h"
#include "window/video_table.h"

namespace vexmoor {

extern pack::WindowHost MainWindow;
extern pack::Label AvNumberLabel;
extern pack::EditBox AvNumberEdit;
extern pack::Button AddButton;
extern pack::Button DeleteButton;
extern pack::Picture LogoPicture;
extern VideoTableControl VideoTable;

/// Releases every control's window, in creation order, and empties the table
/// (which then shows no list).
void DestroyControlWindows();

} // namespace vexmoor
