#pragma once

// What the program knows of one followed uploader, as the panel shows it.

#include "video/pacing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vexmoor {

struct UploaderState {
  std::uint64_t mid = 0;
  std::string name; ///< UTF-8; empty until a check has seen it
  /// Followed in this run and not answered yet: its newest videos are still to be added.
  bool firstFollow = false;
  /// `newest` is known: videos published after it are new uploads.
  bool baselined = false;
  std::int64_t newest = 0;    ///< publication time of the newest video seen
  std::int64_t checkedAt = 0; ///< the last check the site answered (UTC seconds); 0 never
  std::optional<std::int64_t> followers;
  /// The followers' change since the start of today (China Standard Time).
  std::optional<std::int64_t> followersToday;
  int todaysVideos = 0; ///< of the last list seen, those published today
  /// Why the last check brought nothing (UTF-8); empty when it brought something.
  std::string problem;
  PaceTime dueAt{}; ///< when it is checked next
};

} // namespace vexmoor
