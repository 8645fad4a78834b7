#pragma once

// How figures read at a glance (display only: GetCellText, the file and the
// printed table keep plain digits).

#include <cstdint>
#include <string>

namespace vexmoor {

/// "74,155,187"; "-1,234" for a negative value.
std::string GroupedDigits(std::int64_t value);

/// Under 10 000 as it is, then "7415.5万" and "1.2亿", rounded to one
/// decimal (18 882: "1.9万"; a trailing ".0" is left out). UTF-8.
std::string WanYiText(std::int64_t value);

/// The note of a 24-hour change beside its figure: "▲1,204", "▼37" (UTF-8,
/// as history::GrowthNote writes it); empty for none.
std::string LongGrowthNote(std::int64_t delta);

/// The short form of a 24-hour change: "▲123.5万", "▼37"; empty for none.
std::string ShortGrowthNote(std::int64_t delta);

} // namespace vexmoor
