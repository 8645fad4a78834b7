#pragma once

#include <cstdint>
#include <limits>

namespace vexmoor::history {

/// `later - earlier` without overflow: the exact difference when it fits,
/// else the nearest of -INT64_MAX and INT64_MAX, so that a fall from
/// INT64_MAX to INT64_MIN stays a fall and any difference can be negated.
inline std::int64_t FigureDifference(std::int64_t later, std::int64_t earlier) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(later, earlier, &difference))
    return later < earlier ? -kLargest : kLargest;
  return difference == -kLargest - 1 ? -kLargest : difference;
}

} // namespace vexmoor::history
