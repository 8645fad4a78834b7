#include "text/regex_object.h"

#include "platform/codepage.h"
#include "text/cp936.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <vector>

// The engine settings that make PCRE2 read a pattern as the scripting RegExp
// class does:
// - 16-bit code units without UTF mode. The subject comes from code page 936,
//   whose characters all lie in the BMP, so every character is one unit and no
//   surrogate can arise; UTF mode would add nothing but a validity check on
//   every call (quadratic over a global run). It also keeps case-insensitive
//   matching to A-Z and a-z, the same rule the byte-level text routines use.
// - Newlines of every kind (LF, CR, U+2028, U+2029, also VT, FF, NEL), so "."
//   stops at a line break and multiline "^" and "$" see one; CR LF is one break.
// - \uXXXX and \xXX as in ECMAScript, "[]" and "[^]" allowed, a back-reference
//   to a group that took no part matches the empty text, and without multiline
//   "$" matches only at the very end.
//
// The subject is handed over without a terminating zero unit: with one, "$"
// could not match at the very end of the subject (the zero would be the last
// character), and nothing is gained by it.

namespace vexmoor {
namespace {

// Work bounds for one pcre2_match call. The match limit stops runaway
// backtracking; a lazy scan costs one step per unit, so pieces up to about a
// million characters still match. The heap limit (in KiB) caps the
// backtracking frames. PCRE2 counts the match limit afresh at every start
// position, so a subject that fails everywhere can still cost length times
// limit; ExtractAllBetween avoids the engine for that reason.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 2'000'000;
constexpr uint32_t kHeapLimitKiB = 128 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};

PCRE2_SPTR Units(const std::u16string &text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

} // namespace

struct RegexObject::State {
  bool valid = false; // a match list is held
  std::string pattern;
  std::string subject;         // as given, for byte positions
  std::u16string subjectUnits; // as matched
  std::size_t groupCount = 0;
  // Per match, groupCount + 1 (start, end) pairs in units; PCRE2_UNSET when
  // the group took no part.
  std::vector<PCRE2_SIZE> spans;

  std::size_t MatchCount() const { return valid ? spans.size() / (2 * (groupCount + 1)) : 0; }

  // Span of group `group` (0: whole match) of match `match`, both from 0.
  std::pair<PCRE2_SIZE, PCRE2_SIZE> Span(std::size_t match, std::size_t group) const {
    const std::size_t at = (match * (groupCount + 1) + group) * 2;
    return {spans[at], spans[at + 1]};
  }

  std::string Text(std::size_t match, std::size_t group, int *position) const {
    const auto [begin, end] = Span(match, group);
    if (begin == PCRE2_UNSET || begin >= end) {
      // Nothing to find, so no position (as for an empty text).
      if (position != nullptr)
        *position = -2;
      return {};
    }
    if (position != nullptr)
      *position = static_cast<int>(Cp936OffsetOfUnit(subject, begin));
    return Utf16ToCp936(std::u16string_view(subjectUnits).substr(begin, end - begin));
  }

  // Match `match` and group `group` counted from 1 (group 0: the whole match);
  // empty, position -2, when either is out of range.
  std::string Read(int match, int group, int *position) const {
    if (match < 1 || static_cast<std::size_t>(match) > MatchCount() || group < 0 ||
        static_cast<std::size_t>(group) > groupCount) {
      if (position != nullptr)
        *position = -2;
      return {};
    }
    return Text(match - 1, group, position);
  }

  void AppendSubstitution(std::u16string &out, std::u16string_view replacement,
                          std::size_t match) const;
};

RegexObject::RegexObject() : m_state(new State) {}

RegexObject::~RegexObject() { delete m_state; }

bool RegexObject::Create(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiline, bool global, bool quotePlaceholder) {
  State &state = *m_state;
  state = State{};
  const std::string patternText =
      quotePlaceholder ? Cp936Replace(pattern, kQuotePlaceholder, "\"") : std::string(pattern);
  const std::u16string patternUnits = Cp936ToUtf16(patternText);

  uint32_t options =
      PCRE2_NEVER_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
  if (!caseSensitive)
    options |= PCRE2_CASELESS;
  options |= multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;

  pcre2_compile_context *compileContext = pcre2_compile_context_create(nullptr);
  if (compileContext == nullptr)
    return false;
  pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(
      Units(patternUnits), patternUnits.size(), options, &errorCode, &errorOffset, compileContext));
  pcre2_compile_context_free(compileContext);
  if (!code)
    return false;

  pcre2_match_data *matchData = pcre2_match_data_create_from_pattern(code.get(), nullptr);
  pcre2_match_context *matchContext = pcre2_match_context_create(nullptr);
  if (matchData == nullptr || matchContext == nullptr) {
    pcre2_match_data_free(matchData);
    pcre2_match_context_free(matchContext);
    return false;
  }
  pcre2_set_match_limit(matchContext, kMatchLimit);
  pcre2_set_depth_limit(matchContext, kDepthLimit);
  pcre2_set_heap_limit(matchContext, kHeapLimitKiB);

  uint32_t captureCount = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captureCount);
  state.groupCount = captureCount;
  state.pattern = patternText;
  state.subject = std::string(subject);
  state.subjectUnits = Cp936ToUtf16(subject);
  state.valid = true;

  // Left to right without overlap; after an empty match the next search starts
  // one unit further on, as in ECMAScript. A search that fails, or stops at a
  // work limit, ends the list with the matches found so far.
  const std::size_t length = state.subjectUnits.size();
  std::size_t start = 0;
  while (start <= length) {
    const int rc = pcre2_match(code.get(), Units(state.subjectUnits), length, start, 0, matchData,
                               matchContext);
    if (rc < 0)
      break;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(matchData);
    const std::size_t pairs = state.groupCount + 1;
    for (std::size_t i = 0; i < pairs; ++i) {
      // Groups beyond the highest one set are reported by rc, not the ovector.
      const bool set = i < static_cast<std::size_t>(rc) && ovector[2 * i] != PCRE2_UNSET;
      state.spans.push_back(set ? ovector[2 * i] : PCRE2_UNSET);
      state.spans.push_back(set ? ovector[2 * i + 1] : PCRE2_UNSET);
    }
    if (!global)
      break;
    start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
  }
  pcre2_match_data_free(matchData);
  pcre2_match_context_free(matchContext);
  return true;
}

std::string RegexObject::GetPattern() const { return m_state->valid ? m_state->pattern : ""; }

void RegexObject::State::AppendSubstitution(std::u16string &out, std::u16string_view replacement,
                                            std::size_t match) const {
  const auto [matchBegin, matchEnd] = Span(match, 0);
  const std::u16string_view whole(subjectUnits);
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  auto appendGroup = [&](std::size_t group) {
    const auto [begin, end] = Span(match, group);
    if (begin != PCRE2_UNSET)
      out += whole.substr(begin, end - begin);
  };
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 == replacement.size()) {
      out += c;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out += u'$';
      ++i;
    } else if (next == u'&') {
      out += whole.substr(matchBegin, matchEnd - matchBegin);
      ++i;
    } else if (next == u'`') {
      out += whole.substr(0, matchBegin);
      ++i;
    } else if (next == u'\'') {
      out += whole.substr(matchEnd);
      ++i;
    } else if (isDigit(next)) {
      // Two digits when they name an existing group, else one; "$0" and a
      // group that does not exist stay as written.
      const std::size_t one = next - u'0';
      if (i + 2 < replacement.size() && isDigit(replacement[i + 2])) {
        const std::size_t two = one * 10 + (replacement[i + 2] - u'0');
        if (two >= 1 && two <= groupCount) {
          appendGroup(two);
          i += 2;
          continue;
        }
      }
      if (one >= 1 && one <= groupCount) {
        appendGroup(one);
        ++i;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
}

std::string RegexObject::ReplaceMatches(std::string_view replacement) const {
  const State &state = *m_state;
  if (!state.valid)
    return {};
  const std::u16string replacementUnits = Cp936ToUtf16(replacement);
  const std::u16string_view whole(state.subjectUnits);
  std::u16string out;
  out.reserve(whole.size());
  std::size_t copied = 0;
  for (std::size_t match = 0; match < state.MatchCount(); ++match) {
    const auto [begin, end] = state.Span(match, 0);
    out += whole.substr(copied, begin - copied);
    state.AppendSubstitution(out, replacementUnits, match);
    copied = end;
  }
  out += whole.substr(copied);
  return Utf16ToCp936(out);
}

int RegexObject::MatchCount() const { return static_cast<int>(m_state->MatchCount()); }

std::string RegexObject::MatchText(int match, int *position) const {
  return m_state->Read(match, 0, position);
}

std::string RegexObject::SubMatchText(int match, int group, int *position) const {
  // Group 0 is the whole match inside; from outside, groups count from 1.
  return m_state->Read(match, group < 1 ? -1 : group, position);
}

int RegexObject::SubMatchCount() const {
  return m_state->MatchCount() > 0 ? static_cast<int>(m_state->groupCount) : 0;
}

} // namespace vexmoor
