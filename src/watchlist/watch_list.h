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
/// A failed save leaves the previous file whole and says so on standard error.
void SaveWatchList();

/// The file's bytes for the current table.
std::string EncodeWatchList();

/// The AV texts stored in the file's bytes, in file order.
std::vector<std::string> DecodeWatchList(std::string_view bytes);

} // namespace vexmoor
