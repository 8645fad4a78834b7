#pragma once

// A collector on a team's shared list (VEXMOOR_HISTORY=postgresql://…): it
// takes the rows that are due in batches under a lease, asks them through
// its own site guest (its own pacing and back-off), keeps the observations
// in its local queue, sends them to the server and gives the rows back with
// their next due time. While the server is away it goes on asking the rows
// it last held, every interval, into the queue.

#include "platform/clock.h"
#include "video/site_settings.h"
#include "video/video_source.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexmoor {

/// The rows a collector takes at once (one batch request of the site's).
inline constexpr int kTeamBatch = 30;

struct TeamSeams {
  /// From one ask of a row to its next; none: the settings' refresh interval.
  std::optional<std::chrono::seconds> interval;
  /// How long a taken row is the collector's alone.
  std::chrono::seconds lease{120};
  /// How often a collector says it is alive, and looks at the list when idle.
  std::chrono::seconds heartbeat{10};
  /// The collector's name in the database; empty: host name and process id.
  std::string id;
  /// The source of figures; empty: the site's, as the settings say.
  std::function<std::unique_ptr<VideoSource>(const SiteSettings &)> makeSource;
};

/// Runs the collector on `settings.history` until `endFd` turns readable
/// (it is never read here); the queue and the device ids live in
/// `directory`. 0 once it has ended in order, 1 when the queue cannot be
/// opened.
int RunTeamCollector(const SiteSettings &settings, const std::string &directory, const Clock &clock,
                     int endFd, const TeamSeams &seams = {});

} // namespace vexmoor
