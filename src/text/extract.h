#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// Every piece of `subject` between `left` and the nearest `right` after it,
/// markers matched without regard to case, pieces left to right without
/// overlap. `results` is emptied and refilled; returns its new size.
/// maxLength != 0 leaves out pieces longer than that many bytes.
/// An element reads: left marker (includeLeft), prefix, piece, suffix, right
/// marker (includeRight), the markers as given. Finds nothing (0) when the
/// pattern built from the markers is not valid. Markers that escape to plain
/// literals are found by a linear scan, so a subject full of left markers
/// without a right one costs no more than one pass.
int ExtractAllBetween(std::string_view subject, std::string_view left, std::string_view right,
                      std::vector<std::string> &results, int maxLength = 0,
                      std::string_view prefix = {}, std::string_view suffix = {},
                      bool includeLeft = false, bool includeRight = false);

/// ExtractAllBetween always through a RegexObject, without the literal scan
/// that ExtractAllBetween takes for plain markers; the results are the same.
int ExtractAllBetweenByRegex(std::string_view subject, std::string_view left,
                             std::string_view right, std::vector<std::string> &results,
                             int maxLength = 0, std::string_view prefix = {},
                             std::string_view suffix = {}, bool includeLeft = false,
                             bool includeRight = false);

/// The pattern that ExtractAllBetween runs: the escaped left marker, a lazy
/// group of any characters, the escaped right marker.
std::string ExtractPattern(std::string_view left, std::string_view right);

/// The marker as pattern text: a backslash before ? * + [ ] ( ) { }, "#引号"
/// becomes '"', CR LF becomes "\n". Nothing else is escaped.
std::string EscapeForPattern(std::string_view marker);

/// Applies up to five find/replace pairs, one after the other. `count` caps
/// the replacements per pair (nullopt: all); `start` is the 1-based byte
/// position where each pair's search begins (0 counts as 1). Without
/// caseSensitive, A-Z and a-z compare without case. Matches only begin at the
/// first byte of a character.
std::string ReplacePairs(std::string_view text, std::optional<int> count, int start,
                         bool caseSensitive, std::string_view find1, std::string_view replacement1,
                         std::string_view find2 = {}, std::string_view replacement2 = {},
                         std::string_view find3 = {}, std::string_view replacement3 = {},
                         std::string_view find4 = {}, std::string_view replacement4 = {},
                         std::string_view find5 = {}, std::string_view replacement5 = {});

} // namespace vexmoor
