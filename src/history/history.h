#pragma once

// The program's one history store, open for the run when it could be.

#include "history/history_store.h"

#include <string>

namespace vexmoor::history {

/// Opens the store in `directory` (the watch list's). When that fails the
/// program goes on without history: one line on standard error, false.
/// A notice (a broken file moved aside) also goes to standard error.
bool OpenHistory(const std::string &directory);

/// Closes the store; nothing when none is open.
void CloseHistory();

/// The open store, or null when history is off.
Store *ActiveHistory();

/// A failed read or write: says so once on standard error and turns history
/// off for the rest of the run.
void GiveUpHistory(const std::string &why);

} // namespace vexmoor::history
