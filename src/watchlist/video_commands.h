#pragma once

#include "video/due_time.h"
#include "watchlist/program_parts.h"

#include <functional>

namespace vexmoor {

/// Queries the rows again as one round of the source on the worker: with
/// the JSON interface the rows that are due (every row the site shows after
/// F5 or with "每轮刷新全部"), in batches, paced; with the XML interface
/// every row, one after another. Each row takes its outcome as it arrives;
/// then the round is recorded in the history, the growth notes follow,
/// `parts.nextRoundAt` and each row's next query are set, the table is
/// repainted once, and `done` runs. No message is shown, whatever the
/// replies are.
void RefreshAllVideos(ProgramParts &parts, std::function<void()> done = {});

/// The due-time rule of the run's settings and choices.
DueRule DueRuleOf(const ProgramParts &parts);

/// Sets each row's next query (for its tooltip) from `parts.nextRoundAt`,
/// seen at `now`.
void TellNextAsked(ProgramParts &parts, std::int64_t now);

/// "重试失败的行": a round, as RefreshAllVideos runs it, over the rows whose
/// last query failed. False (nothing asked, `done` not run) while a round
/// runs or when no row failed.
bool RetryFailedVideos(ProgramParts &parts, std::function<void()> done = {});

/// Queries what the edit box holds, behind every command before it; appends
/// a row when the site knows the video, else tells why in a box. Clears the
/// edit box last, unless the query failed (refused, no reply): then what was
/// typed stays.
void AddVideo(ProgramParts &parts);

/// What a command on the list from another side came to (UTF-8).
struct ListChange {
  bool done = false;
  std::string av;    ///< the video's number
  std::string title; ///< its title, for an add
  std::string why;   ///< for one not done: why, in a person's words
};

/// An add of `typed` (code page 936: anything the edit box takes) that does
/// not touch the edit box and shows no box: asked ahead of the round's next
/// request, as the window's add is; `told` runs with what came of it.
void AddEntry(ProgramParts &parts, const std::string &typed,
              std::function<void(const ListChange &)> told);

/// The run is ending: appends the rows of adds the site has answered whose
/// answers have not shown yet, as they would have been.
void LandAnsweredAdds(ProgramParts &parts);

/// The entry a row keeps after a query brought figures: the AV number the
/// site names, unless `entry` already is that number.
std::string EntryAfter(const std::string &entry, const QueryOutcome &outcome);

} // namespace vexmoor
