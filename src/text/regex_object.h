#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmoor {

/// One regular-expression run over a code-page-936 subject, kept for reading.
/// Patterns are ECMAScript-style, as the classic scripting RegExp class reads
/// them: "." stops at line breaks, \d \s \w \b are ASCII classes, letters
/// compare without case only for A-Z and a-z. Matching runs on PCRE2's 16-bit
/// library over the subject converted to UTF-16, so positions inside the
/// engine count UTF-16 units (one per code-page-936 character).
///
/// Work limits grow with the subject, so a pattern whose work is linear in it
/// finds every match at any length. A start position at which a pattern
/// backtracks past the limit is given up and the search goes on after it; a
/// run that gives up too many ends early with the matches found so far (and
/// Create still returns true).
///
/// The engine allocates through the new handler's rule: when memory runs out
/// the handler runs (and may end the program) before the allocation is tried
/// again.
class RegexObject {
public:
  RegexObject();
  ~RegexObject();
  RegexObject(const RegexObject &) = delete;
  RegexObject &operator=(const RegexObject &) = delete;

  /// Compiles the pattern and runs it over the subject, replacing any earlier
  /// run. With quotePlaceholder every "#引号" in the pattern stands for '"'.
  /// Returns false (and holds no matches) when the pattern is not valid.
  bool Create(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
              bool multiline = true, bool global = true, bool quotePlaceholder = false);

  /// The pattern of the last Create (placeholders replaced); empty before the
  /// first Create and after one whose pattern was not valid.
  std::string GetPattern() const;

  /// The last subject with the matches of the last pattern replaced; "$1".."$99",
  /// "$&", "$`", "$'" and "$$" are substituted. Empty when there is no valid run.
  std::string ReplaceMatches(std::string_view replacement = {}) const;

  /// Number of matches; 0 when there is no match list.
  int MatchCount() const;

  /// Text of match `match` (from 1); empty out of range. `position`, when given,
  /// receives the byte offset (from 0) in the subject where the text begins,
  /// converted from the match's UTF-16 index; -2 when the text is empty (out of
  /// range, a group that took no part, an empty match), as a search for an
  /// empty text finds nothing.
  std::string MatchText(int match, int *position = nullptr) const;

  /// Text of group `group` of match `match` (both from 1); empty out of range and
  /// for a group that took no part. `position` as for MatchText.
  std::string SubMatchText(int match, int group, int *position = nullptr) const;

  /// Number of groups of the first match; 0 when there is no match.
  int SubMatchCount() const;

private:
  struct State;
  State *m_state;
};

/// Test seam: the regular-expression engine takes its memory from `allocate`
/// (null: std::malloc) from the next Create on.
void SetRegexAllocatorForTests(void *(*allocate)(std::size_t));

} // namespace vexmoor
