#pragma once

// Increments by calendar day in China Standard Time (UTC+8, the site's day,
// whatever the local time zone): a day's increment is its last figure minus
// the last figure before the day; the first day counts from its first
// sample. A day in which no figure was seen has no increment, and the day
// after it counts from the last figure before it.

#include "history/history_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::history {

/// Days since 1970-01-01 in China Standard Time of a UTC time.
std::int64_t ChinaDayOf(std::int64_t utcSeconds);
/// The UTC time at which a China Standard Time day starts.
std::int64_t ChinaDayStart(std::int64_t day);
/// "2026-12-18".
std::string ChinaDate(std::int64_t day);

using Deltas = std::array<std::optional<std::int64_t>, kFigureCount>;

struct DayIncrement {
  std::int64_t day = 0; ///< ChinaDayOf
  Deltas delta;         ///< nullopt for a figure hidden at either end
};

/// The increments of the days fromDay..toDay (all when left out) in which a
/// figure of `av` was seen, oldest first.
std::vector<DayIncrement> DailyIncrements(FigureStore &store, std::string_view av,
                                          std::int64_t fromDay = INT64_MIN,
                                          std::int64_t toDay = INT64_MAX, Error *error = nullptr);

/// 今日新增 and 昨日新增: the increments of the day of `now` and the day
/// before; a day with nothing seen gives nullopt deltas.
struct RecentIncrements {
  std::int64_t today = 0; ///< ChinaDayOf(now)
  Deltas todays;
  Deltas yesterdays;
};
RecentIncrements RecentIncrementsOf(FigureStore &store, std::string_view av, std::int64_t now,
                                    Error *error = nullptr);

} // namespace vexmoor::history
