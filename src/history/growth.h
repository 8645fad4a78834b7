#pragma once

#include "history/history_store.h"
#include "history/rates.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vexmoor::history {

/// A figure's change from `since` to its latest value; nullopt delta when
/// either end is hidden or there is nothing to compare with.
struct Change {
  std::optional<std::int64_t> delta;
  std::int64_t since = 0; ///< UTC seconds of the older end
};

/// What the table and its tooltips show for one figure.
struct FigureGrowth {
  std::optional<std::int64_t> latest;
  std::int64_t latestTime = 0;
  Change sinceRefresh; ///< since the refresh before the latest one
  Change day;          ///< over 24 hours, or since the first sample when younger
  Change week;         ///< over 7 days, or since the first sample
  Change month;        ///< over 30 days, or since the first sample
  Change hour;         ///< over 1 hour, or since the first sample
  Change all;          ///< since the first sample
  /// 今日新增 and 昨日新增: the increments of the China Standard Time day of
  /// `now` and of the day before; nullopt when nothing was seen that day.
  std::optional<std::int64_t> today, yesterday;
  PlayRates rates; ///< plays only; empty for the other figures
};

/// The growth of a video's figures at `now`; every delta nullopt when
/// the video has no sample.
std::array<FigureGrowth, kFigureCount> GrowthOf(FigureStore &store, std::string_view av,
                                                std::int64_t now);

/// The change over `seconds` before `now`: from the sample in force then,
/// or from the first sample when the history is younger.
Change ChangeOver(FigureStore &store, std::string_view av, const Sample &latest, int figure,
                  std::int64_t now, std::int64_t seconds);

/// "1,204" for 1204; a minus sign before negative values.
std::string GroupDigits(std::int64_t value);

/// The note drawn after a figure (UTF-8): "▲1,204" for a rise, "▼37" for a
/// drop, empty for no change or an unknown one.
std::string GrowthNote(const Change &change);

/// "+1,204", "-37", "0"; "?" when unknown.
std::string SignedCount(const Change &change);

/// Local time as strftime `format` gives it (UTF-8).
std::string LocalTimeText(std::int64_t seconds, const char *format);

/// ISO 8601 local time with its offset: "2026-12-18T17:33:05+01:00".
std::string IsoLocalTime(std::int64_t seconds);

} // namespace vexmoor::history
