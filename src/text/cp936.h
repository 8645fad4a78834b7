#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// Case-sensitive search that steps over two-byte characters whole, so a match
/// never begins on a second byte. An empty text contains nothing.
bool Cp936Contains(std::string_view text, std::string_view needle);

/// Cuts `text` at every `separator` byte, stepping over two-byte characters
/// whole. Every separator ends a piece (possibly empty); what follows the last
/// separator is a piece only when it is not empty. The empty text gives none.
std::vector<std::string> Cp936Split(std::string_view text, char separator);

} // namespace vexmoor
