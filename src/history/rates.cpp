#include "history/rates.h"

#include "history/figure_difference.h"
#include "history/milestones.h"

#include <algorithm>
#include <cmath>

namespace vexmoor::history {

namespace {

constexpr std::int64_t kHourSeconds = 3600;

std::optional<double> RateOver(FigureStore &store, std::string_view av, const Sample &latest,
                               std::int64_t now, std::int64_t span, Error *error) {
  std::optional<Sample> base = store.SampleAt(av, now - span, error);
  // The older figures held until last seen; the newer ones were last seen
  // at the latest refresh.
  std::int64_t from = 0;
  if (base) {
    from = std::min(base->lastSeen, now - span);
  } else {
    base = store.FirstSample(av, error);
    if (!base)
      return std::nullopt;
    from = base->time;
  }
  const std::int64_t to = latest.lastSeen;
  if (to <= from || !base->figures[0] || !latest.figures[0])
    return std::nullopt;
  return double(FigureDifference(*latest.figures[0], *base->figures[0])) * double(kHourSeconds) /
         double(to - from);
}

} // namespace

bool SteadyEnough(double hourRate, double dayRate) {
  return hourRate > 0 && dayRate > 0 &&
         std::min(hourRate, dayRate) >= 0.5 * std::max(hourRate, dayRate);
}

PlayRates PlayRatesOf(FigureStore &store, std::string_view av, std::int64_t now, Error *error) {
  PlayRates rates;
  const std::vector<Sample> latest = store.LatestSamples(av, 1, error);
  if (latest.empty())
    return rates;
  const Sample &last = latest[0];
  rates.lastHour = RateOver(store, av, last, now, kHourSeconds, error);
  rates.lastDay = RateOver(store, av, last, now, 24 * kHourSeconds, error);
  if (!last.figures[0])
    return rates;
  rates.nextMark = NextPlaysMark(*last.figures[0]);
  if (rates.nextMark && rates.lastHour && rates.lastDay &&
      SteadyEnough(*rates.lastHour, *rates.lastDay)) {
    const double hours =
        double(FigureDifference(*rates.nextMark, *last.figures[0])) / *rates.lastDay;
    if (hours < 1e6)
      rates.nextMarkTime = last.lastSeen + std::int64_t(std::ceil(hours * kHourSeconds));
  }
  return rates;
}

} // namespace vexmoor::history
