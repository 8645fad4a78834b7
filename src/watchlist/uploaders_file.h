#pragma once

// vexmoor-uploaders.txt beside the watch list: the followed uploaders, one
// MID a line with the name after it as a comment ("3810021 # 橘子汽水君"),
// in UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

inline constexpr const char *kUploadersFileName = "vexmoor-uploaders.txt";
/// A larger file is not read (nor replaced by a save of what little was read).
inline constexpr std::uint64_t kMaxUploadersFileBytes = 1024 * 1024;

struct FollowedUploader {
  std::uint64_t mid = 0;
  std::string name; ///< UTF-8; empty until a check has seen it
  bool operator==(const FollowedUploader &) const = default;
};

/// What reading the file gave.
struct UploadersRead {
  std::vector<FollowedUploader> uploaders; ///< in the file's order, each MID once
  /// One line for standard error for each line skipped (not a MID), and for
  /// a file that could not be read; without "vexmoor: " and '\n'.
  std::vector<std::string> warnings;
  bool refused = false; ///< too large, or not a regular file: it is not replaced either
};

/// Reads the file's text: blank lines and lines starting with '#' are
/// skipped; any other line starts with a MID (digits, up to 2^63 - 1) and
/// may go on with "# name".
UploadersRead ParseUploaders(std::string_view text);
/// The file's text for `uploaders`, with a comment line first.
std::string FormatUploaders(const std::vector<FollowedUploader> &uploaders);

/// Reads `directory`/vexmoor-uploaders.txt; a missing file is no uploader.
UploadersRead LoadUploaders(const std::string &directory);
/// Replaces the file atomically; false with the reason in `error`.
bool SaveUploaders(const std::string &directory, const std::vector<FollowedUploader> &uploaders,
                   std::string *error = nullptr);

} // namespace vexmoor
