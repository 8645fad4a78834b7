#pragma once

namespace vexmoor::pack {

/// Lets the window manager's close request (WM_DELETE_WINDOW) reach a main
/// window while a modal box blocks it, as a message the box's loop
/// dispatches: the window then takes its close path, whose quit ends the
/// box's loop too. Qt alone drops such a request. Nothing off X11. Idempotent.
void PassCloseRequestsThroughBoxes();

} // namespace vexmoor::pack
