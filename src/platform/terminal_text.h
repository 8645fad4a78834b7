#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

/// The text with every byte outside printable ASCII written as "\xHH", so that
/// an outside value printed to a terminal or log cannot garble it.
std::string PrintableAscii(std::string_view text);

} // namespace vexmoor
