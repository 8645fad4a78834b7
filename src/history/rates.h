#pragma once

// Plays per hour and when the next milestone of plays will be reached.

#include "history/history_store.h"

#include <cstdint>
#include <optional>

namespace vexmoor::history {

struct PlayRates {
  std::optional<double> lastHour; ///< plays per hour over the last hour
  std::optional<double> lastDay;  ///< over the last 24 hours
  /// The next mark of plays (1万 to 1000万) and, when the rate is steady, the
  /// UTC time at which the last day's rate reaches it.
  std::optional<std::int64_t> nextMark;
  std::optional<std::int64_t> nextMarkTime;
};

/// Steady enough to say when: both rates above zero, the smaller at least
/// half of the larger.
bool SteadyEnough(double hourRate, double dayRate);

/// The rates of `av` at `now`: each from the figure in force at the span's
/// start (or the first sample, when the history is younger) to the latest
/// one; nullopt when plays are hidden or there is no time between the two.
PlayRates PlayRatesOf(FigureStore &store, std::string_view av, std::int64_t now,
                      Error *error = nullptr);

/// The same from samples already read: the latest, those in force an hour
/// and a day before `now` (nullopt when none), and the first.
PlayRates PlayRatesFrom(const Sample &latest, const std::optional<Sample> &hourAgo,
                        const std::optional<Sample> &dayAgo, const Sample &first, std::int64_t now);

} // namespace vexmoor::history
