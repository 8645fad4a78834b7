/*
 * Writes marks in units of 万 when they divide evenly and finds the next plays mark, relying on the
 * table's ascending order.
 */
#include "history/milestones.h"

namespace vexmoor::history {

std::string MarkText(std::int64_t mark) {
  if (mark > 0 && mark % 10'000 == 0)
    return std::to_string(mark / 10'000) + "万";
  return std::to_string(mark);
}

// A count equal to a mark has passed it: 10,000 plays gives 100,000.
std::optional<std::int64_t> NextPlaysMark(std::int64_t plays) {
  for (std::int64_t mark : kMilestoneMarks[0].marks)
    if (mark > plays)
      return mark;
  return std::nullopt;
}

} // namespace vexmoor::history
