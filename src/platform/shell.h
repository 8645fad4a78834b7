#pragma once

#include <string>

namespace vexmoor {

/// Hands a web address (UTF-8) to the desktop's default browser: starts
/// `xdg-open` with the address as its one argument, through posix_spawnp and
/// never a shell, and does not wait for it. Returns false when it could not be
/// started; callers are free to ignore that.
///
/// The child inherits the environment, reads standard input from /dev/null,
/// starts with no signal blocked or ignored, in a process group of its own,
/// and is reaped by a later call (SIGCHLD handling is left alone); a child
/// still running when the program ends is left to the system.
bool OpenWebAddress(const std::string &utf8Address);

} // namespace vexmoor
