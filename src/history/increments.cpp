/*
 * Works out how much a video's figures grew on each China Standard Time day by hopping between
 * stored samples. Day numbers turn into UTC bounds, the store is asked for the last sample before
 * each bound, and the figures carried over from the previous day are subtracted. A sample covers
 * the span from its start to the time it was last seen, so both ends can put a day on the list.
 * The two-day summary runs on the same walk.
 */
#include "history/increments.h"

#include "history/figure_difference.h"

#include <algorithm>
#include <cstdio>

namespace vexmoor::history {

namespace {

constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kChinaOffset = 8 * 3600;
constexpr std::int64_t kNoDay = INT64_MAX;

// C++ division truncates toward zero, which would put times just before the epoch into day 0. Here
// -1 / 86400 gives 0 with a remainder of opposite sign to the divisor, so the result drops to -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0))
    --q;
  return q;
}

} // namespace

std::int64_t ChinaDayOf(std::int64_t utcSeconds) {
  return FloorDiv(utcSeconds + kChinaOffset, kDaySeconds);
}

// Inverse of ChinaDayOf at the day's first second: day 1 starts at 57600, and 57600 + 28800 is
// exactly one day.
std::int64_t ChinaDayStart(std::int64_t day) { return day * kDaySeconds - kChinaOffset; }

std::string ChinaDate(std::int64_t day) {
  // Days to a civil date in the proleptic Gregorian calendar (H. Hinnant).
  const std::int64_t z = day + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, so a leap day falls at the end and months 10 and 11 are
  // January and February of the next civil year. Day 0 gives yoe 369, doy 306 and mp 10, hence
  // 1970-01-01.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return buffer;
}

// A few index look-ups a day rather than every sample: for each day seen,
// the last sample that started before its end.
std::vector<DayIncrement> DailyIncrements(FigureStore &store, std::string_view av,
                                          std::int64_t fromDay, std::int64_t toDay, Error *error) {
  std::vector<DayIncrement> days;
  Error why;
  std::optional<Figures> base; // the last figures before the day
  std::int64_t day = kNoDay;
  auto consider = [&](std::int64_t candidate) {
    if (candidate >= fromDay)
      day = std::min(day, candidate);
  };
  std::optional<Sample> start;
  // INT64_MIN means no lower bound and must not reach ChinaDayStart, whose multiplication would
  // overflow.
  if (fromDay != INT64_MIN) {
    const std::int64_t from = ChinaDayStart(fromDay);
    if (auto before = store.SampleAt(av, from - 1, &why)) {
      base = before->figures;
      consider(ChinaDayOf(before->lastSeen));
    }
    start = store.SampleFrom(av, from, &why);
  } else {
    start = store.FirstSample(av, &why);
  }
  if (start)
    consider(ChinaDayOf(start->time));
  while (!why && day != kNoDay && day <= toDay) {
    const std::int64_t end = ChinaDayStart(day + 1);
    const std::optional<Sample> last = store.SampleAt(av, end - 1, &why);
    if (!last)
      break;
    if (!base) {
      // The first day seen counts from its first sample.
      const std::optional<Sample> first = store.SampleFrom(av, ChinaDayStart(day), &why);
      base = first ? first->figures : last->figures;
    }
    DayIncrement row;
    row.day = day;
    // A figure hidden at the day's end keeps its older base, so 100, hidden, 130 over three days
    // measures the third day against 100.
    for (int f = 0; f < kFigureCount; ++f) {
      if (last->figures[f] && (*base)[f])
        row.delta[f] = FigureDifference(*last->figures[f], *(*base)[f]);
      if (last->figures[f])
        (*base)[f] = last->figures[f];
    }
    days.push_back(row);
    // The next day is the earlier of the day this sample was last seen and the day the next one
    // starts. A sample from day 10 last seen on day 12, followed by one on day 14, visits 10, 12
    // and 14. Both candidates lie after the current day, so the loop advances.
    const std::int64_t current = day;
    day = kNoDay;
    if (const std::int64_t seen = ChinaDayOf(last->lastSeen); seen > current)
      day = seen;
    if (auto next = store.SampleFrom(av, end, &why))
      day = std::min(day, ChinaDayOf(next->time));
  }
  // One failed read discards the rows already built, so a caller does not get a partial list.
  if (why) {
    Fail(error, why);
    return {};
  }
  return days;
}

RecentIncrements RecentIncrementsOf(FigureStore &store, std::string_view av, std::int64_t now,
                                    Error *error) {
  RecentIncrements recent;
  recent.today = ChinaDayOf(now);
  for (const DayIncrement &row : DailyIncrements(store, av, recent.today - 1, recent.today, error))
    (row.day == recent.today ? recent.todays : recent.yesterdays) = row.delta;
  return recent;
}

} // namespace vexmoor::history
