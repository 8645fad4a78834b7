#pragma once

#include "watchlist/program_parts.h"

#include <functional>

namespace vexmoor {

/// Queries every row again, in row order, one query at a time on the worker.
/// Each row takes its outcome as it arrives; then the round is recorded in
/// the history, the growth notes follow, the table is repainted once, and
/// `done` runs. No message is shown, whatever the replies are.
void RefreshAllVideos(ProgramParts &parts, std::function<void()> done = {});

/// Queries what the edit box holds, behind every command before it; appends
/// a row when the site knows the video, else tells why in a box. Clears the
/// edit box last.
void AddVideo(ProgramParts &parts);

/// The entry a row keeps after a query brought figures: the AV number the
/// site names, unless `entry` already is that number.
std::string EntryAfter(const std::string &entry, const QueryOutcome &outcome);

} // namespace vexmoor
