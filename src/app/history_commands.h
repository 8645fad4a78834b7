#pragma once

// The history's share of start-up and of the command line.

#include "platform/clock.h"

#include <string>

namespace vexmoor {

/// Opens the history file in the watch list's directory, making the directory
/// first when asked (the window's run); without it the program goes on as
/// before (one line on standard error says why).
void OpenHistoryBesideWatchList(bool makeDirectory = false);

/// Thins the history now, in slices between window events, and again every
/// day, at the times `clock` gives (it must outlive the window).
void StartHistoryThinning(const Clock &clock);
/// The same with the system clock.
void StartHistoryThinning();

/// True for the options RunHistoryOption handles.
bool IsHistoryOption(const char *argument);

/// Runs "--export-history [--daily] [AV...]" or "--history AV" (argv[0] is
/// the option) on the history in `directory`; returns the exit code.
int RunHistoryOption(int argc, char **argv, const Clock &clock, const std::string &directory);
/// The same with the system clock and the watch list's directory.
int RunHistoryOption(int argc, char **argv);

inline constexpr int kThinTimerId = 2;

} // namespace vexmoor
