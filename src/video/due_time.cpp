#include "video/due_time.h"

#include "history/increments.h"
#include "history/milestones.h"

#include <algorithm>

namespace vexmoor {

namespace {

// Rounds are timed by timers that may fire a little early: a row whose wait
// ends within this share of an interval after the round's start is asked in it.
std::int64_t Slack(const DueRule &rule) { return std::max<std::int64_t>(rule.interval / 10, 1); }

bool Young(const RowPace &row, std::int64_t now) {
  return row.published > 0 && now - row.published < kYoungVideoAge;
}

// The first round at or after `at`, on the grid of rounds from `first`.
std::int64_t RoundAtOrAfter(std::int64_t at, std::int64_t first, std::int64_t interval) {
  if (at <= first)
    return first;
  return first + (at - first + interval - 1) / interval * interval;
}

std::int64_t StillWait(const RowPace &row, const DueRule &rule) {
  const std::int64_t since = row.changedAt != 0 ? row.changedAt : row.askedAt;
  const std::int64_t still = std::max<std::int64_t>(row.askedAt - since, 0);
  return std::clamp(still + rule.interval, rule.interval,
                    std::max(rule.longestWait, rule.interval));
}

} // namespace

std::int64_t WaitOf(const RowPace &row, std::int64_t now, const DueRule &rule) {
  if (row.hidden)
    return std::max(kHiddenRowWait, rule.interval);
  if (!rule.adaptive || row.pinned || row.nearMilestone || Young(row, now))
    return rule.interval;
  return StillWait(row, rule);
}

bool IsDue(const RowPace &row, std::int64_t now, const DueRule &rule) {
  if (row.askedAt == 0 || (!rule.adaptive && !row.hidden))
    return true;
  const std::int64_t today = history::ChinaDayOf(now);
  if (row.askedAt < history::ChinaDayStart(today))
    return true; // the first round of the day
  if (!row.hidden && history::ChinaDayOf(now + rule.interval) != today)
    return true; // the last round of the day
  return now + Slack(rule) >= row.askedAt + WaitOf(row, now, rule);
}

std::int64_t NextAskedAt(const RowPace &row, std::int64_t nextRound, const DueRule &rule) {
  if (IsDue(row, nextRound, rule))
    return nextRound;
  const std::int64_t interval = std::max<std::int64_t>(rule.interval, 1);
  const std::int64_t byWait =
      RoundAtOrAfter(row.askedAt + WaitOf(row, nextRound, rule) - Slack(rule), nextRound, interval);
  // The day's edges: its last round, and the first of the next day.
  const std::int64_t midnight = history::ChinaDayStart(history::ChinaDayOf(nextRound) + 1);
  const std::int64_t firstOfDay = RoundAtOrAfter(midnight, nextRound, interval);
  std::int64_t at = std::min(byWait, firstOfDay);
  if (!row.hidden)
    at = std::min(at, std::max(nextRound, firstOfDay - interval));
  return at;
}

bool NearMark(std::int64_t value, double perHour, std::int64_t ahead,
              std::span<const std::int64_t> marks) {
  for (std::int64_t mark : marks) {
    if (mark <= 0 || mark <= value)
      continue;
    const double expected = double(value) + std::max(perHour, 0.0) * double(ahead) / 3600.0;
    return expected >= double(mark) * (1.0 - kNearMilestoneShare);
  }
  return false;
}

RowPace PaceOfRow(const VideoRow &row, std::int64_t now, const DueRule &rule) {
  RowPace pace;
  pace.askedAt = row.askedAt;
  pace.changedAt = row.changedAt;
  pace.published = row.published;
  pace.pinned = row.pinned;
  pace.hidden = row.state == RowState::kUnknown;
  if (pace.hidden || !rule.adaptive)
    return pace;
  // The rate of the last move: from the figures before it to those after.
  const std::int64_t ahead = WaitOf(pace, now, rule);
  const std::int64_t span = row.changedAt - row.changedBefore;
  for (const history::MilestoneMarks &marks : history::kMilestoneMarks) {
    const Figure &figure = row.figures[std::size_t(marks.figure)];
    if (!figure.value)
      continue;
    const std::optional<std::int64_t> before = row.figuresBefore[std::size_t(marks.figure)];
    double perHour = 0;
    if (before && span > 0 && row.changedBefore > 0)
      perHour = double(*figure.value - *before) * 3600.0 / double(span);
    if (NearMark(*figure.value, perHour, ahead, marks.marks)) {
      pace.nearMilestone = true;
      break;
    }
  }
  return pace;
}

} // namespace vexmoor
