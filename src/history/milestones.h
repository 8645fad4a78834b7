#pragma once

// The marks whose passing is told once, ever: plays at 1万, 10万, 100万 and
// 1000万, favourites and coins at 1万 and 10万.

#include "history/history_store.h"

#include <array>
#include <cstdint>
#include <string>

namespace vexmoor::history {

struct MilestoneMarks {
  int figure = 0;                      ///< index into Figures
  std::array<std::int64_t, 4> marks{}; ///< ascending; 0 for none
};

inline constexpr MilestoneMarks kMilestoneMarks[] = {
    {0, {10'000, 100'000, 1'000'000, 10'000'000}},
    {3, {10'000, 100'000, 0, 0}},
    {4, {10'000, 100'000, 0, 0}},
};

/// "1万", "10万", "100万", "1000万" (UTF-8); the digits for other values.
std::string MarkText(std::int64_t mark);

/// The lowest mark of plays above `plays`; nullopt past 1000万.
std::optional<std::int64_t> NextPlaysMark(std::int64_t plays);

} // namespace vexmoor::history
