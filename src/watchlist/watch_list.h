#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// The directory of the watch list and of everything else the program keeps:
/// the executable's directory when the list already exists there or that
/// directory can be written; otherwise $XDG_DATA_HOME/vexmoor (by default
/// ~/.local/share/vexmoor), made on the first save. Decided once per run
/// (the test seam below takes precedence).
std::string WatchListDirectory();

/// Full path of the watch-list file: WatchListDirectory() + "/zuvure.ini".
std::string WatchListPath();

/// Test seam: keep the file in `directory` instead (empty: the rule above).
void OverrideWatchListDirectory(std::string directory);

/// Makes one row per stored AV number, then refreshes every row.
void LoadWatchList();

/// Writes the AV number of every row (column 2, or the number kept with a
/// row marked unknown), last row first, each followed by "|". A failed save
/// leaves the previous file whole, says so on standard error and returns
/// false with the reason in `reason` (when given).
bool SaveWatchList(std::string *reason = nullptr);

/// The box that tells of a failed save: the reason, the file, and the rows
/// that were not saved, in the file's form, to copy from the box.
void ShowSaveFailure(std::string_view reason);

/// The text of that box (code page 936).
std::string SaveFailureText(std::string_view reason);

/// The same write without any message: true on success, else false with the
/// reason in `error`. Makes the directory when it is missing.
bool WriteWatchList(std::string *error = nullptr);

/// True when the bytes a save would write differ from those last loaded (as
/// a save right after the load would have written them) or written.
bool WatchListChanged();

/// The file's bytes for the current table.
std::string EncodeWatchList();

/// The AV texts stored in the file's bytes, in file order.
std::vector<std::string> DecodeWatchList(std::string_view bytes);

} // namespace vexmoor
