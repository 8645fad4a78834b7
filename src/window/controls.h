#pragma once

// The seven control objects of the main window: the program's one shared state.
// They exist (empty, without windows) for the whole run; StartUp gives each
// its window, DestroyControlWindows takes the windows away after the loop.

#include "pack/controls.h"
#include "pack/report_list.h"
#include "pack/window_host.h"

namespace vexmoor {

extern pack::WindowHost MainWindow;
extern pack::Label AvNumberLabel;
extern pack::EditBox AvNumberEdit;
extern pack::Button AddButton;
extern pack::Button DeleteButton;
extern pack::Picture LogoPicture;
extern pack::ReportList VideoTable;

/// Releases every control's window, in creation order, and empties the table.
void DestroyControlWindows();

} // namespace vexmoor
