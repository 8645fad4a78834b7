#pragma once

// How followed uploaders are checked: how often, and how many of their
// videos a first follow adds.

#include <chrono>
#include <string>
#include <vector>

namespace vexmoor {

inline constexpr std::chrono::minutes kDefaultUploaderCheck{30};
inline constexpr int kDefaultFirstVideos = 10;

struct UploaderSettings {
  /// From one check of an uploader to the next (VEXMOOR_UPLOADER_MINUTES, 5 to 1440).
  std::chrono::seconds checkInterval = kDefaultUploaderCheck;
  /// The newest videos a first follow adds (VEXMOOR_UPLOADER_FIRST_VIDEOS, 0 to 30).
  int firstVideos = kDefaultFirstVideos;

  /// The defaults, each overridden by its variable when valid; a bad value
  /// gives one line in `warnings` (without "vexmoor: " and '\n') and the
  /// default; an empty value counts as unset.
  static UploaderSettings FromEnvironment(std::vector<std::string> *warnings = nullptr);
};

} // namespace vexmoor
