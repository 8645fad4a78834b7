#include "window/figure_format.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vexmoor {

namespace {

std::uint64_t Magnitude(std::int64_t value) {
  return value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
}

// The digits of `magnitude` grouped by threes ("1,204"), written backwards
// from `end`; where they begin.
char *GroupedBackwards(char *end, std::uint64_t magnitude) {
  int written = 0;
  do {
    if (written > 0 && written % 3 == 0)
      *--end = ',';
    *--end = char('0' + magnitude % 10);
    magnitude /= 10;
    ++written;
  } while (magnitude != 0);
  return end;
}

// What WanYiText writes for a magnitude (no sign).
void AppendWanYi(std::string &text, std::uint64_t magnitude) {
  char digits[24];
  const auto append = [&](std::uint64_t value) {
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, std::size_t(end - digits));
  };
  if (magnitude < 10000) {
    append(magnitude);
    return;
  }
  // Rounded to the nearest tenth (half up): 18 882 reads 1.9万; what rounds
  // to 10000万 reads 1亿.
  const auto tenthsOf = [magnitude](std::uint64_t unit) {
    return (magnitude + unit / 20) / (unit / 10);
  };
  const bool yi = magnitude >= 100000000 || tenthsOf(10000) >= 100000;
  const std::uint64_t tenths = tenthsOf(yi ? 100000000 : 10000);
  append(tenths / 10);
  if (tenths % 10 != 0) {
    text += '.';
    text += char('0' + tenths % 10);
  }
  text += yi ? "亿" : "万";
}

} // namespace

// Written whole in a buffer: a figure or a note is one string, within the
// string's own room for all but the longest.
std::string GroupedDigits(std::int64_t value) {
  char buffer[32];
  char *const end = buffer + sizeof buffer;
  char *begin = GroupedBackwards(end, Magnitude(value));
  if (value < 0)
    *--begin = '-';
  return std::string(begin, end);
}

std::string LongGrowthNote(std::int64_t delta) {
  if (delta == 0)
    return {};
  char buffer[40];
  char *const end = buffer + sizeof buffer;
  char *begin = GroupedBackwards(end, Magnitude(delta));
  const std::string_view mark = delta > 0 ? "▲" : "▼";
  begin -= mark.size();
  mark.copy(begin, mark.size());
  return std::string(begin, end);
}

std::string WanYiText(std::int64_t value) {
  std::string text;
  if (value < 0)
    text += '-';
  AppendWanYi(text, Magnitude(value));
  return text;
}

std::string ShortGrowthNote(std::int64_t delta) {
  std::string note;
  if (delta == 0)
    return note;
  note = delta > 0 ? "▲" : "▼";
  AppendWanYi(note, Magnitude(delta));
  return note;
}

} // namespace vexmoor
