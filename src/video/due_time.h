#pragma once

// When each row of the JSON interface's round is asked: a row whose figures
// move is asked every interval, a still one less and less often, every row
// at the edges of the site's day. Pure: it is told the times and gives
// times back.

#include "video/pacing.h"
#include "video/video_list.h"

#include <cstdint>
#include <span>

namespace vexmoor {

/// How often rows are asked.
struct DueRule {
  std::int64_t interval = 60;      ///< seconds from the start of one round to the next
  std::int64_t longestWait = 1800; ///< the longest wait of a still row, in seconds
  bool adaptive = true;            ///< false: every row every round (hidden rows still hourly)
};

/// A row the site does not show is asked again after an hour (or at the
/// first round of a day).
inline constexpr std::int64_t kHiddenRowWait = 3600;
/// A video younger than this is asked every interval.
inline constexpr std::int64_t kYoungVideoAge = 48 * 3600;
/// A figure this close to its next milestone (a share of the mark) counts as moving.
inline constexpr double kNearMilestoneShare = 0.02;

/// What the rule knows of one row.
struct RowPace {
  std::int64_t askedAt = 0;   ///< start of the round whose query the site last answered; 0 never
  std::int64_t changedAt = 0; ///< start of the round that last saw its figures move; 0 never
  std::int64_t published = 0; ///< when the video was published (UTC); 0 unknown
  bool pinned = false;        ///< asked every round ("每轮刷新")
  bool hidden = false;        ///< the site does not show it (unknown, hidden, in review)
  bool nearMilestone = false; ///< a figure is about to pass a milestone
};

/// The seconds the row waits after its last answer, seen at `now`: one
/// interval for a row that moved at its last query, a young video, a pinned
/// row or one near a milestone (and for every row of the fixed round); for a
/// still row the time it has been still plus one interval (so the waits
/// double: 1, 2, 4, … intervals), at most `longestWait`; kHiddenRowWait for
/// a row the site does not show.
std::int64_t WaitOf(const RowPace &row, std::int64_t now, const DueRule &rule);

/// Whether a round starting at `now` asks the row: never answered, in the
/// fixed round any row the site shows, its wait
/// over (give or take a tenth of an interval, as timers go), the first round
/// of a China Standard Time day, or, for a row the site shows, the last
/// round before that day ends (so that each day's last figure and the next
/// day's first are at most an interval from midnight).
bool IsDue(const RowPace &row, std::int64_t now, const DueRule &rule);

/// When the row will next be asked (UTC seconds), for rounds starting at
/// `nextRound` and every interval after it.
std::int64_t NextAskedAt(const RowPace &row, std::int64_t nextRound, const DueRule &rule);

/// Whether `value`, growing by `perHour`, comes within kNearMilestoneShare
/// of the first of `marks` above it within `ahead` seconds (or already is).
/// Marks of 0 are none.
bool NearMark(std::int64_t value, double perHour, std::int64_t ahead,
              std::span<const std::int64_t> marks);

/// The rule's view of a model row at `now`: its times, its pin, whether the
/// site does not show it, and whether its plays, favourites or coins, at the
/// rate of their last move, come near a milestone before its next query.
RowPace PaceOfRow(const VideoRow &row, std::int64_t now, const DueRule &rule);

} // namespace vexmoor
