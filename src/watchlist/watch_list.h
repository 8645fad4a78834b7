#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// Full path of the watch-list file: the executable's directory + "/zuvure.ini".
std::string WatchListPath();

/// Test seam: keep the file in `directory` instead (empty: beside the executable).
void OverrideWatchListDirectory(std::string directory);

/// Makes one row per stored AV number, then refreshes every row.
void LoadWatchList();

/// Writes column 2 of every row, last row first, each followed by "|".
/// A failed save leaves the previous file whole, says so on standard error and
/// returns false with the reason in `reason` (when given).
bool SaveWatchList(std::string *reason = nullptr);

/// The box that tells of a failed save: the reason, the file, and the rows
/// that were not saved, in the file's form, to copy from the box.
void ShowSaveFailure(std::string_view reason);

/// The text of that box (code page 936).
std::string SaveFailureText(std::string_view reason);

/// The file's bytes for the current table.
std::string EncodeWatchList();

/// The AV texts stored in the file's bytes, in file order.
std::vector<std::string> DecodeWatchList(std::string_view bytes);

} // namespace vexmoor
