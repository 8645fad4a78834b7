#pragma once

// Bounds on the texts a site sends that the program keeps: a hostile title
// of megabytes would otherwise be measured, drawn and stored on every
// refresh.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmoor {

/// The most characters (code points) of a title, a name or a message kept.
inline constexpr std::size_t kKeptTextChars = 1000;

/// The text as kept: whole when it has at most `maxChars` code points, else
/// its first `maxChars - 1` code points and "…". Cuts on code-point
/// boundaries only (a byte that starts no code point counts as one).
std::string KeptText(std::string_view utf8, std::size_t maxChars = kKeptTextChars);

/// Sets `kept` to KeptText(utf8, maxChars) within the room it has, so that a
/// text written again every round costs no allocation. `utf8` must not lie
/// within `kept`.
void KeepText(std::string &kept, std::string_view utf8, std::size_t maxChars = kKeptTextChars);

} // namespace vexmoor
