#pragma once

#include "watchlist/program_parts.h"

#include <functional>

namespace vexmoor {

/// Queries every row again as one round of the source on the worker (the
/// XML interface one row after another, the JSON one in batches, paced).
/// Each row takes its outcome as it arrives; then the round is recorded in
/// the history, the growth notes follow, `parts.nextRoundAt` is set, the
/// table is repainted once, and `done` runs. No message is shown, whatever
/// the replies are.
void RefreshAllVideos(ProgramParts &parts, std::function<void()> done = {});

/// "重试失败的行": a round, as RefreshAllVideos runs it, over the rows whose
/// last query failed. False (nothing asked, `done` not run) while a round
/// runs or when no row failed.
bool RetryFailedVideos(ProgramParts &parts, std::function<void()> done = {});

/// Queries what the edit box holds, behind every command before it; appends
/// a row when the site knows the video, else tells why in a box. Clears the
/// edit box last, unless the query failed (refused, no reply): then what was
/// typed stays.
void AddVideo(ProgramParts &parts);

/// The entry a row keeps after a query brought figures: the AV number the
/// site names, unless `entry` already is that number.
std::string EntryAfter(const std::string &entry, const QueryOutcome &outcome);

} // namespace vexmoor
