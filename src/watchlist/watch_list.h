#pragma once

#include "watchlist/program_parts.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// The list file's name, in its directory.
inline constexpr const char *kWatchListFileName = "zuvure.ini";

/// The directory of the watch list and of everything else the program keeps:
/// the executable's directory when the list already exists there or that
/// directory can be written; otherwise $XDG_DATA_HOME/vexmoor (by default
/// ~/.local/share/vexmoor), made on the first save. Decided once per run.
std::string WatchListDirectory();

/// Full path of the watch-list file: the parts' directory + "/zuvure.ini".
std::string WatchListPath(const ProgramParts &parts);

/// Makes one row per stored AV number, asking nothing.
void ReadWatchList(ProgramParts &parts);

/// Makes one row per stored AV number, then refreshes every row; `done`
/// runs once that first refresh has ended.
void LoadWatchList(ProgramParts &parts, std::function<void()> done = {});

/// Writes the entry of every row (the number kept while column 2 shows
/// "无效AV号"), last row first, each followed by "|". A failed save
/// leaves the previous file whole, says so on standard error and returns
/// false with the reason in `reason` (when given).
/// A list file the load refused (not a regular file at the end of its link,
/// or over 16 MiB) is never replaced: the save fails so.
bool SaveWatchList(ProgramParts &parts, std::string *reason = nullptr,
                   FileFaultKind *kind = nullptr);

/// The box that tells of a failed save: why in our words and the system's,
/// the file, and the rows that were not saved, in the file's form, to copy
/// from the box.
void ShowSaveFailure(const ProgramParts &parts, std::string_view reason,
                     FileFaultKind kind = FileFaultKind::kCannotWrite);

/// The text of that box (code page 936).
std::string SaveFailureText(const ProgramParts &parts, std::string_view reason,
                            FileFaultKind kind = FileFaultKind::kCannotWrite);

/// Why a save failed, in a person's words (code page 936).
std::string SaveFailureWhy(FileFaultKind kind);

/// The same write without any message: true on success, else false with the
/// reason in `error` and its kind in `kind`. Makes the directory when it is
/// missing.
bool WriteWatchList(ProgramParts &parts, std::string *error = nullptr,
                    FileFaultKind *kind = nullptr);

/// True when the bytes a save would write differ from those last loaded (as
/// a save right after the load would have written them) or written.
bool WatchListChanged(const ProgramParts &parts);

/// The file's bytes for the list: every row's entry, last row first.
std::string EncodeWatchList(const VideoList &list);

/// The AV texts stored in the file's bytes, in file order.
std::vector<std::string> DecodeWatchList(std::string_view bytes);

} // namespace vexmoor
