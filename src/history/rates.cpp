/*
 * Works out plays per hour over the last hour and the last day, and from them when the next mark
 * of plays will be reached. PlayRatesOf reads the four samples needed from the store and hands
 * them to PlayRatesFrom, which can also be called with samples already at hand. Both rates come
 * from RateOver, and a time is forecast only if SteadyEnough accepts the pair.
 */
#include "history/rates.h"

#include "history/figure_difference.h"
#include "history/milestones.h"

#include <algorithm>
#include <cmath>

namespace vexmoor::history {

namespace {

constexpr std::int64_t kHourSeconds = 3600;

std::optional<double> RateOver(const Sample &latest, const std::optional<Sample> &then,
                               const Sample &first, std::int64_t now, std::int64_t span) {
  // The older figures held until last seen; the newer ones were last seen
  // at the latest refresh.
  const Sample &base = then ? *then : first;
  // With now 10,000 and a span of 3,600, a base last seen at 6,000 counts from there, while one
  // last seen at 7,000 counts from 6,400, the span's start. 50 plays more by 9,600 make 50 per
  // hour in the first case.
  const std::int64_t from = then ? std::min(then->lastSeen, now - span) : first.time;
  const std::int64_t to = latest.lastSeen;
  if (to <= from || !base.figures[0] || !latest.figures[0])
    return std::nullopt;
  return double(FigureDifference(*latest.figures[0], *base.figures[0])) * double(kHourSeconds) /
         double(to - from);
}

} // namespace

bool SteadyEnough(double hourRate, double dayRate) {
  // 50 and 90 pass, as half of 90 is 45; 40 and 90 do not. Both being above zero also lets
  // PlayRatesFrom divide by the day's rate.
  return hourRate > 0 && dayRate > 0 &&
         std::min(hourRate, dayRate) >= 0.5 * std::max(hourRate, dayRate);
}

PlayRates PlayRatesOf(FigureStore &store, std::string_view av, std::int64_t now, Error *error) {
  const std::vector<Sample> latest = store.LatestSamples(av, 1, error);
  if (latest.empty())
    return {};
  const std::optional<Sample> hourAgo = store.SampleAt(av, now - kHourSeconds, error);
  const std::optional<Sample> dayAgo = store.SampleAt(av, now - 24 * kHourSeconds, error);
  const std::optional<Sample> first = store.FirstSample(av, error);
  if (!first)
    return {};
  return PlayRatesFrom(latest[0], hourAgo, dayAgo, *first, now);
}

PlayRates PlayRatesFrom(const Sample &last, const std::optional<Sample> &hourAgo,
                        const std::optional<Sample> &dayAgo, const Sample &first,
                        std::int64_t now) {
  PlayRates rates;
  rates.lastHour = RateOver(last, hourAgo, first, now, kHourSeconds);
  rates.lastDay = RateOver(last, dayAgo, first, now, 24 * kHourSeconds);
  if (!last.figures[0])
    return rates;
  rates.nextMark = NextPlaysMark(*last.figures[0]);
  if (rates.nextMark && rates.lastHour && rates.lastDay &&
      SteadyEnough(*rates.lastHour, *rates.lastDay)) {
    const double hours =
        double(FigureDifference(*rates.nextMark, *last.figures[0])) / *rates.lastDay;
    // 600 plays to go at 120 an hour give 5 hours, 18,000 seconds after the latest sample was last
    // seen. The limit, about 114 years, keeps a tiny rate from overflowing the conversion to an
    // integer.
    if (hours < 1e6)
      rates.nextMarkTime = last.lastSeen + std::int64_t(std::ceil(hours * kHourSeconds));
  }
  return rates;
}

} // namespace vexmoor::history
