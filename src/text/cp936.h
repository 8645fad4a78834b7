#pragma once

// Searching and cutting code-page-936 texts. A byte of 0x80 or above begins a
// two-byte character; every routine here steps over such a character whole,
// so nothing ever matches or cuts at its second byte. A last byte of 0x80 or
// above (a cut character) is taken as a character by itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// "#引号" in code page 936: the placeholder that marker and pattern texts use
/// for a double quote.
inline constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

/// Case-sensitive search that steps over two-byte characters whole, so a match
/// never begins on a second byte. An empty text contains nothing; an empty
/// needle is in every other text. Linear in the text's length.
bool Cp936Contains(std::string_view text, std::string_view needle);

/// Cuts `text` at every `separator` byte, stepping over two-byte characters
/// whole. Every separator ends a piece (possibly empty); what follows the last
/// separator is a piece only when it is not empty. The empty text gives none.
std::vector<std::string> Cp936Split(std::string_view text, char separator);

/// One find-and-replace over `text`: from byte position `start` (counted from
/// 1) on, every occurrence of `find` that begins at the first byte of a
/// character becomes `replacement`, at most `count` times (nullopt: no limit).
/// Without caseSensitive the bytes A-Z and a-z compare without case. The text
/// comes back unchanged when `find` is empty or longer than the text, when
/// start is below 1 or so far on that `find` no longer fits, or when count is
/// below 1; the empty text gives the empty text.
std::string Cp936Replace(std::string_view text, std::string_view find, std::string_view replacement,
                         int start = 1, std::optional<int> count = std::nullopt,
                         bool caseSensitive = true);

} // namespace vexmoor
