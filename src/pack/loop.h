#pragma once

namespace vexmoor::pack {

/// Runs the thread's message loop until PostQuit; returns the code given to it.
int RunLoop();

/// Ends every running loop, nested ones (an open message box) included.
void PostQuit(int code);

/// Out of memory: releases the reserve, shows "内存不足" (caption "error"; on
/// standard error when there is no application) and ends the process.
/// Installed with std::set_new_handler by InstallOutOfMemoryHandler.
void InstallOutOfMemoryHandler();

} // namespace vexmoor::pack
