#pragma once

#include <chrono>

namespace vexmoor {

/// Makes sure the watch list survives the other ends of a run: SIGTERM,
/// SIGINT and SIGHUP end the program through its close path (the list is
/// saved there); the session's request to commit data saves it; so does the
/// loss of the display connection, as the process exits. Called once, by
/// StartUp, before the list is loaded.
void GuardWatchList();

/// What a termination signal does, run on the loop: closes the main window
/// (which saves the list) once the program runs; during start-up, saves the
/// list and ends the program.
void OnEndRequest();

/// What the session's request to commit data does: saves the list, quietly.
void OnCommitData();

/// After a timer refresh: saves the list when its bytes changed since they
/// were last loaded or written, at most once a minute, without any message
/// but one line on standard error when it fails.
void SaveWatchListIfChanged();

/// Test seam: the least time between two saves of SaveWatchListIfChanged.
void OverrideAutosaveGap(std::chrono::milliseconds gap);

} // namespace vexmoor
