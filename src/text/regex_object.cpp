#include "text/regex_object.h"

#include "platform/codepage.h"
#include "text/cp936.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// The engine settings that make PCRE2 read a pattern as the scripting RegExp
// class does:
// - 16-bit code units without UTF mode. The subject comes from code page 936,
//   whose characters all lie in the BMP, so every character is one unit and no
//   surrogate can arise; UTF mode would add nothing but a validity check on
//   every call (quadratic over a global run). It also keeps case-insensitive
//   matching to A-Z and a-z, the same rule the byte-level text routines use.
// - Newlines of every kind (LF, CR, U+2028, U+2029, also VT, FF, NEL), so "."
//   stops at a line break and multiline "^" and "$" see one (also between the
//   CR and the LF of a pair, and "^" at the very end after a final break).
// - A search tries every start position in turn, the LF of a CR LF included
//   (PCRE2 alone steps over it in places).
// - \uXXXX and \xXX as in ECMAScript, "[]" and "[^]" allowed, a back-reference
//   to a group that took no part matches the empty text, and without multiline
//   "$" matches only at the very end.
//
// The subject is handed over without a terminating zero unit: with one, "$"
// could not match at the very end of the subject (the zero would be the last
// character), and nothing is gained by it.

namespace vexmoor {
namespace {

// Work bounds. PCRE2 counts the match limit afresh at every start position;
// it grows with the subject, so a pattern whose work is linear in the subject
// (a lazy scan costs about one step a unit) never meets it, while a pattern
// that backtracks without bound is stopped. The JIT, when it is there, takes
// a scan of any length in constant stack; its own stack, and without the JIT
// the interpreter's depth and heap, grow with the subject too.
constexpr uint64_t kMatchLimitBase = 1'000'000;
constexpr uint64_t kMatchLimitPerUnit = 8;
constexpr uint64_t kHeapLimitBaseKiB = 128 * 1024;
constexpr uint64_t kHeapBytesPerUnit = 256;
constexpr uint64_t kJitStackBase = 1 << 20;
constexpr uint64_t kJitStackPerUnit = 64;
constexpr uint64_t kJitStackMax = uint64_t(1) << 30;
// A run gives up a start position that meets a limit and goes on; it ends
// after this much work spent in limits (at least kMinLimitHits of them), so a
// hostile pattern over a long subject ends in bounded time.
constexpr uint64_t kLimitWorkBudget = 48'000'000;
constexpr uint64_t kMinLimitHits = 4;

uint32_t Clamp32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

void *(*g_allocate)(std::size_t) = nullptr;

// PCRE2's allocations, as operator new makes them: on failure the new handler
// runs (the program's shows "内存不足" and ends) and the allocation is tried
// again; without a handler PCRE2 gets null and the call fails.
void *Allocate(PCRE2_SIZE size, void *) {
  for (;;) {
    if (void *block = g_allocate != nullptr ? g_allocate(size) : std::malloc(size))
      return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      return nullptr;
    try {
      handler();
    } catch (...) { // nothing may unwind through PCRE2's C frames
      return nullptr;
    }
  }
}

void Free(void *block, void *) { std::free(block); }

PCRE2_SPTR Units(const std::u16string &text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

bool IsLimit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// "[]" (no character) as a class that PCRE2 can quantify: it compiles a bare
// "[]" to a failure that ignores a following quantifier, so "a[]?" would never
// match. Escapes, \Q...\E, comments and the insides of classes are copied.
std::u16string SpellOutEmptyClasses(std::u16string_view pattern) {
  constexpr std::u16string_view kNoCharacter = u"[^\\x00-\\uFFFF]";
  std::u16string out;
  out.reserve(pattern.size());
  std::size_t i = 0;
  auto copyTo = [&](std::size_t end) {
    end = std::min(end, pattern.size());
    out.append(pattern.substr(i, end - i));
    i = end;
  };
  // From a backslash: the escape, or a whole \Q...\E.
  auto copyEscape = [&] {
    if (pattern.substr(i, 2) == u"\\Q") {
      const std::size_t end = pattern.find(u"\\E", i + 2);
      copyTo(end == std::u16string_view::npos ? pattern.size() : end + 2);
    } else {
      copyTo(i + 2);
    }
  };
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    if (c == u'\\') {
      copyEscape();
    } else if (pattern.substr(i, 3) == u"(?#") {
      const std::size_t end = pattern.find(u')', i);
      copyTo(end == std::u16string_view::npos ? pattern.size() : end + 1);
    } else if (pattern.substr(i, 2) == u"[]") {
      out += kNoCharacter;
      i += 2;
    } else if (c == u'[') {
      // A class ends at the first "]" after "[" or "[^" (a "]" right there
      // ends it too: "[^]" is any character), past escapes and [:name:].
      copyTo(i + (pattern.substr(i, 2) == u"[^" ? 2 : 1));
      while (i < pattern.size() && pattern[i] != u']') {
        if (pattern[i] == u'\\') {
          copyEscape();
        } else if (pattern[i] == u'[' && i + 1 < pattern.size() &&
                   std::u16string_view(u":.=").find(pattern[i + 1]) != std::u16string_view::npos) {
          const char16_t close[] = {pattern[i + 1], u']'};
          const std::size_t end = pattern.find(std::u16string_view(close, 2), i + 2);
          copyTo(end == std::u16string_view::npos ? i + 1 : end + 2);
        } else {
          copyTo(i + 1);
        }
      }
      copyTo(i + 1);
    } else {
      copyTo(i + 1);
    }
  }
  return out;
}

// One compiled pattern with what it takes to run it, in the program's allocator.
class Matcher {
public:
  Matcher() = default;
  Matcher(const Matcher &) = delete;
  Matcher &operator=(const Matcher &) = delete;
  ~Matcher() {
    pcre2_jit_stack_free(m_jitStack);
    pcre2_match_context_free(m_matchContext);
    pcre2_match_data_free(m_matchData);
    pcre2_code_free(m_code);
    pcre2_compile_context_free(m_compileContext);
    pcre2_general_context_free(m_general);
  }

  // False when the pattern is not valid (or memory ran out).
  bool Compile(const std::u16string &pattern, uint32_t options) {
    m_general = pcre2_general_context_create(&Allocate, &Free, nullptr);
    if (m_general == nullptr)
      return false;
    m_compileContext = pcre2_compile_context_create(m_general);
    if (m_compileContext == nullptr)
      return false;
    pcre2_set_newline(m_compileContext, PCRE2_NEWLINE_ANY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_code = pcre2_compile(Units(pattern), pattern.size(), options, &errorCode, &errorOffset,
                           m_compileContext);
    if (m_code == nullptr)
      return false;
    m_matchData = pcre2_match_data_create_from_pattern(m_code, m_general);
    m_matchContext = pcre2_match_context_create(m_general);
    if (m_matchData == nullptr || m_matchContext == nullptr)
      return false;
    m_jit = pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE) == 0;
    return true;
  }

  uint32_t GroupCount() const {
    uint32_t count = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
  }

  // Limits for a subject of `units` code units; false when memory ran out.
  bool SetLimits(std::size_t units) {
    m_matchLimit = std::min<uint64_t>(kMatchLimitBase + kMatchLimitPerUnit * units, UINT32_MAX);
    pcre2_set_match_limit(m_matchContext, Clamp32(m_matchLimit));
    pcre2_set_depth_limit(m_matchContext, Clamp32(m_matchLimit));
    pcre2_set_heap_limit(m_matchContext,
                         Clamp32(kHeapLimitBaseKiB + kHeapBytesPerUnit * units / 1024));
    if (m_jit) {
      const uint64_t stack = std::min(kJitStackBase + kJitStackPerUnit * units, kJitStackMax);
      m_jitStack = pcre2_jit_stack_create(32 * 1024, stack, m_general);
      if (m_jitStack == nullptr)
        return false;
      pcre2_jit_stack_assign(m_matchContext, nullptr, m_jitStack);
    }
    return true;
  }

  uint64_t MatchLimit() const { return m_matchLimit; }

  // With `only`, the match must begin at `start`: an offset limit rather
  // than PCRE2_ANCHORED, which would leave the JIT out.
  int Match(const std::u16string &subject, std::size_t start, bool only) {
    pcre2_set_offset_limit(m_matchContext, only ? start : PCRE2_UNSET);
    return pcre2_match(m_code, Units(subject), subject.size(), start, 0, m_matchData,
                       m_matchContext);
  }

  const PCRE2_SIZE *Ovector() const { return pcre2_get_ovector_pointer(m_matchData); }

private:
  pcre2_general_context *m_general = nullptr;
  pcre2_compile_context *m_compileContext = nullptr;
  pcre2_code *m_code = nullptr;
  pcre2_match_data *m_matchData = nullptr;
  pcre2_match_context *m_matchContext = nullptr;
  pcre2_jit_stack *m_jitStack = nullptr;
  bool m_jit = false;
  uint64_t m_matchLimit = 0;
};

} // namespace

void SetRegexAllocatorForTests(void *(*allocate)(std::size_t)) { g_allocate = allocate; }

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

  uint32_t options =
      PCRE2_NEVER_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
  if (!caseSensitive)
    options |= PCRE2_CASELESS;
  // Multiline "^" also matches at the very end after a final line break, as
  // in ECMAScript.
  options |= multiline ? PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX : PCRE2_DOLLAR_ENDONLY;

  Matcher matcher;
  if (!matcher.Compile(SpellOutEmptyClasses(Cp936ToUtf16(patternText)),
                       options | PCRE2_USE_OFFSET_LIMIT))
    return false;
  state.subjectUnits = Cp936ToUtf16(subject);
  if (!matcher.SetLimits(state.subjectUnits.size()))
    return false;
  state.groupCount = matcher.GroupCount();
  state.pattern = patternText;
  state.subject = std::string(subject);
  state.valid = true;

  const std::u16string &units = state.subjectUnits;
  const std::size_t length = units.size();
  const uint64_t maxLimitHits =
      std::max(kMinLimitHits, kLimitWorkBudget / std::max<uint64_t>(matcher.MatchLimit(), 1));
  uint64_t limitHits = 0;
  // After a limit, every start position is tried on its own, so that the one
  // that met it can be given up and the search go on after it.
  bool stepping = false;

  // Left to right without overlap; after an empty match the next search starts
  // one unit further on, as in ECMAScript.
  std::size_t start = 0;
  while (start <= length) {
    int rc = matcher.Match(units, start, stepping);
    std::size_t at = start; // where the attempt behind rc began, when stepping
    if (!stepping && IsLimit(rc)) {
      // Somewhere from `start` on: find the position again, one at a time.
      stepping = true;
      continue;
    }
    if (!stepping && (rc >= 0 || rc == PCRE2_ERROR_NOMATCH)) {
      // PCRE2 steps over the LF of a CR LF (after a failed attempt at the CR
      // when the pattern names neither, and when it looks for a line start),
      // though "^" matches there: such positions before the match it found
      // are tried on their own, in order.
      const std::size_t reached = rc >= 0 ? matcher.Ovector()[0] : length;
      for (std::size_t lf = start + 1; lf < reached; ++lf) {
        if (units[lf - 1] != u'\r' || units[lf] != u'\n')
          continue;
        const int lfRc = matcher.Match(units, lf, true);
        if (lfRc != PCRE2_ERROR_NOMATCH) {
          rc = lfRc;
          at = lf;
          break;
        }
      }
    }
    if (IsLimit(rc)) {
      stepping = true;
      if (++limitHits > maxLimitHits)
        break;
      start = at + 1;
      continue;
    }
    if (rc == PCRE2_ERROR_NOMATCH && stepping) {
      start = at + 1;
      continue;
    }
    if (rc < 0)
      break; // no more matches, or memory ran out with no handler
    const PCRE2_SIZE *ovector = matcher.Ovector();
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
