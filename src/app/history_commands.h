#pragma once

// The history's share of start-up and of the command line.

namespace vexmoor {

/// Opens the history file in the watch list's directory, making the directory
/// first when asked (the window's run); without it the program goes on as
/// before (one line on standard error says why).
void OpenHistoryBesideWatchList(bool makeDirectory = false);

/// Thins the history now, in slices between window events, and again every day.
void StartHistoryThinning();

/// True for the options RunHistoryOption handles.
bool IsHistoryOption(const char *argument);

/// Runs "--export-history [AV...]" or "--history AV" (argv[0] is the
/// option); returns the exit code.
int RunHistoryOption(int argc, char **argv);

inline constexpr int kThinTimerId = 2;

} // namespace vexmoor
