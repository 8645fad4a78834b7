#pragma once

#include <string>

namespace vexmoor::pack {

/// Runs the thread's message loop until PostQuit; returns the code given to it.
int RunLoop();

/// Ends every running loop, nested ones (an open message box) included.
void PostQuit(int code);

/// What the program says when memory runs out.
struct OutOfMemoryNotice {
  std::string text;        ///< the message box's text, code page 936
  std::string caption;     ///< its caption, code page 936
  std::string button;      ///< its one button, code page 936
  std::string consoleLine; ///< UTF-8, on standard error when there is no application
};

/// Out of memory: releases the reserve, shows the notice's box (its line on
/// standard error when there is no application) and ends the process with
/// code 1. Installed with std::set_new_handler.
void InstallOutOfMemoryHandler(OutOfMemoryNotice notice);

} // namespace vexmoor::pack
