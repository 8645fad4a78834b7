/*
 * Works out how a video's figures changed over several spans and writes numbers and times as text.
 * GrowthOf reads the samples it needs once, then compares each figure's older and latest value
 * through Between. A span that reaches back before the first sample falls back to that sample.
 * GrowthNote and SignedCount turn the resulting changes into text through GroupDigits.
 */
#include "history/growth.h"

#include "history/figure_difference.h"
#include "history/increments.h"

#include <cstdio>
#include <ctime>

namespace vexmoor::history {

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// The start time is set even when a hidden figure leaves the delta unknown.
Change Between(const Sample &older, const Sample &latest, int figure, std::int64_t since) {
  Change change;
  change.since = since;
  if (older.figures[figure] && latest.figures[figure])
    change.delta = FigureDifference(*latest.figures[figure], *older.figures[figure]);
  return change;
}

} // namespace

Change ChangeOver(FigureStore &store, std::string_view av, const Sample &latest, int figure,
                  std::int64_t now, std::int64_t seconds) {
  // The older end is the sample in force at this moment, which may have been taken earlier. With
  // now = 100000 and seconds = 3600, a sample from 90000 serves, but since says 96400.
  const std::int64_t at = now - seconds;
  if (auto then = store.SampleAt(av, at))
    return Between(*then, latest, figure, at);
  if (auto first = store.FirstSample(av))
    return Between(*first, latest, figure, first->time);
  return {};
}

std::array<FigureGrowth, kFigureCount> GrowthOf(FigureStore &store, std::string_view av,
                                                std::int64_t now) {
  std::array<FigureGrowth, kFigureCount> growth{};
  // The second sample is needed only for the change since the previous refresh.
  const std::vector<Sample> latest = store.LatestSamples(av, 2);
  if (latest.empty())
    return growth;
  const Sample &last = latest[0];
  std::optional<Sample> first = store.FirstSample(av);
  if (!first)
    first = latest.back(); // a history changed under us: the oldest sample read
  // The samples in force an hour, a day, a week and a month ago, read once.
  const std::int64_t spans[] = {kHour, kDay, 7 * kDay, 30 * kDay};
  std::optional<Sample> then[4];
  for (int i = 0; i < 4; ++i)
    then[i] = store.SampleAt(av, now - spans[i]);
  for (int f = 0; f < kFigureCount; ++f) {
    FigureGrowth &g = growth[f];
    g.latest = last.figures[f];
    // With a single sample that was not seen again, sinceRefresh below keeps its default and so
    // has no delta.
    g.latestTime = last.lastSeen;
    // A last-seen time later than the sample's own means the refresh before
    // saw the same figures.
    if (last.lastSeen > last.time)
      g.sinceRefresh = Between(last, last, f, last.time);
    else if (latest.size() > 1)
      g.sinceRefresh = Between(latest[1], last, f, latest[1].lastSeen);
    auto over = [&](int i) {
      if (then[i])
        return Between(*then[i], last, f, now - spans[i]);
      return Between(*first, last, f, first->time);
    };
    g.hour = over(0);
    g.day = over(1);
    g.week = over(2);
    g.month = over(3);
    g.all = Between(*first, last, f, first->time);
  }
  const RecentIncrements recent = RecentIncrementsOf(store, av, now);
  for (int f = 0; f < kFigureCount; ++f) {
    growth[f].today = recent.todays[f];
    growth[f].yesterday = recent.yesterdays[f];
  }
  // Rates are for index 0, plays, only. The hour and day samples passed here may be empty.
  growth[0].rates = PlayRatesFrom(last, then[0], then[1], *first, now);
  return growth;
}

std::string GroupDigits(std::int64_t value) {
  const bool negative = value < 0;
  // Negated as unsigned, because INT64_MIN has no positive counterpart in the signed type.
  const std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  const int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1204, at i = 1 three are
    // left, which gives 1,204.
    if (i > 0 && (n - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string GrowthNote(const Change &change) {
  if (!change.delta || *change.delta == 0)
    return {};
  if (*change.delta > 0)
    return "\u25B2" + GroupDigits(*change.delta);
  // The arrow already shows the fall, so substr drops the minus sign: -37 becomes the arrow and
  // 37.
  return "\u25BC" + GroupDigits(*change.delta).substr(1);
}

std::string SignedCount(const Change &change) {
  if (!change.delta)
    return "?";
  if (*change.delta > 0)
    return "+" + GroupDigits(*change.delta);
  return GroupDigits(*change.delta);
}

std::string LocalTimeText(std::int64_t seconds, const char *format) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[64];
  // strftime returns 0 when the text does not fit the buffer, and the result is then empty.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

std::string IsoLocalTime(std::int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  const long offset = tm.tm_gmtoff;
  // The sign is written apart from the hours, or an offset of less than an hour would lose it. An
  // offset of -12600 seconds is 210 minutes and gives -03:30.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(buffer) + zone;
}

} // namespace vexmoor::history
