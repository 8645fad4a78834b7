#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmoor {

inline constexpr std::size_t kToolTipLines = 10;
inline constexpr std::size_t kToolTipLineColumns = 80;

/// A tooltip that stays small on the screen: lines wider than `lineColumns`
/// columns (a Han character or an emoji takes two) are broken, and past
/// `maxLines` lines the rest is cut, the last line ending in "…". UTF-8 in
/// and out; cuts on code points only.
std::string ShortToolTip(std::string_view utf8, std::size_t maxLines = kToolTipLines,
                         std::size_t lineColumns = kToolTipLineColumns);

} // namespace vexmoor
