#include "window/figure_format.h"

#include <cstdlib>

namespace vexmoor {

std::string GroupedDigits(std::int64_t value) {
  const std::string digits =
      std::to_string(value < 0 ? -(value + 1) + std::uint64_t(1) : std::uint64_t(value));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string WanYiText(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t(-(value + 1)) + 1 : std::uint64_t(value);
  std::string text;
  if (magnitude < 10000) {
    text = std::to_string(magnitude);
  } else {
    // Rounded to the nearest tenth (half up): 18 882 reads 1.9万; what rounds
    // to 10000万 reads 1亿.
    const auto tenthsOf = [magnitude](std::uint64_t unit) {
      return (magnitude + unit / 20) / (unit / 10);
    };
    const bool yi = magnitude >= 100000000 || tenthsOf(10000) >= 100000;
    const std::uint64_t unit = yi ? 100000000 : 10000;
    const std::uint64_t tenths = tenthsOf(unit);
    text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
      text += "." + std::to_string(tenths % 10);
    text += yi ? "亿" : "万";
  }
  return negative ? "-" + text : text;
}

std::string ShortGrowthNote(std::int64_t delta) {
  if (delta == 0)
    return {};
  const std::string mark = delta > 0 ? "▲" : "▼";
  const std::int64_t magnitude = delta > 0 ? delta : -(delta + 1) + 1;
  return mark + WanYiText(magnitude);
}

} // namespace vexmoor
