#pragma once

// The table's keyboard and the commands that only the keyboard or the row
// menu start: copy, undo a delete, the filter, the links of a row.

#include "watchlist/program_parts.h"

#include <functional>
#include <string>

namespace vexmoor {

/// The table's keys (Enter opens, Delete deletes, Ctrl+C copies the row)
/// and the window's (F5 runs `refreshNow`, Escape closes the chart windows,
/// Ctrl+F shows the filter box, Ctrl+Z brings back the last deleted row).
void InstallTableCommands(ProgramParts &parts, std::function<void()> refreshNow);

/// Puts the last deleted row back where it stood, selected, with its growth
/// notes from the history; nothing when none was deleted since (its history
/// was never deleted).
void UndoLastDelete(ProgramParts &parts);

/// The selected row as tab-separated text on the clipboard; nothing without one.
void CopySelectedRow();

/// The page address of the selected row's video ("https://" + page host +
/// "/video/" + BV id), empty when the row names no video; and its BV id.
std::string SelectedVideoLink(const ProgramParts &parts);
std::string SelectedVideoBv(const ProgramParts &parts);

/// Fills the rows not yet queried with the figures, title and uploader the
/// history saw last, and their growth notes (they stay greyed until their
/// replies come). Nothing without history.
void ShowKnownFigures(ProgramParts &parts);

/// Selects and shows the row of `aid` (a filter hiding it is cleared);
/// false when no row has it.
bool ShowListedVideo(ProgramParts &parts, std::uint64_t aid);

} // namespace vexmoor
