#pragma once

namespace vexmoor {

/// SIGTERM, SIGINT and SIGHUP no longer end the process at once: each writes
/// its number to a pipe, whose read end is returned, so that the program can
/// end in order from its loop. The first such signal restores the default
/// handling, so that a second one ends the process at once. -1 on failure
/// (the signals then keep their default handling).
///
/// SIGPIPE is ignored from then on: a write to a peer that has gone (the
/// display's socket, a log reader that quit) fails with EPIPE instead of
/// ending the process before its end path has saved what it holds.
int CatchEndSignals();

/// The signal number waiting in the pipe, or 0 when none.
int TakeEndSignal(int fd);

} // namespace vexmoor
