// Random code-page-936 texts against slow, obvious references.

#include "platform/codepage.h"
#include "text/cp936.h"
#include "text/extract.h"
#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

// Pieces that make the interesting cases likely: pattern characters, letters
// in both cases, two-byte characters whose second byte is a pattern character
// or a letter, the quote placeholder's characters, line breaks, the euro
// byte, undecodable bytes.
const std::vector<std::string> kAtoms = {
    "a",        "A",        "b",        "B",        "t",        "T",        "<",
    ">",        "/",        "[",        "]",        "|",        "\\",       "?",
    "*",        "+",        "(",        ")",        "{",        "}",        ".",
    "#",        "\"",       "\r",       "\n",       "\r\n",     " ",        "\x81\x5C",
    "\x81\x5B", "\x81\x5D", "\x95\x7C", "\x81\x7B", "\x81\x41", "\x81\x61", "\xD6\xD0",
    "\xD2\xFD", "\xBA\xC5", "\x80",     "\xFF",     "\xA1\x40", "\x81",     "#\xD2\xFD\xBA\xC5"};

// Source of the random inputs, fixed by its seed. It takes remainders of raw mt19937 values, whose
// sequence the C++ standard fixes, and not a library distribution, whose results may differ
// between implementations, so a failing round can be run again.
class RandomTexts {
public:
  explicit RandomTexts(unsigned seed) : m_random(seed) {}

  // Gives 0 to n - 1; n must be above zero, as the remainder by zero is undefined.
  int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

  // The limit counts atoms, not bytes. The longest atom has five bytes and one raw byte may
  // follow, so Text(2) gives 0 to 11 bytes.
  std::string Text(int maxAtoms) {
    std::string text;
    const int atoms = Below(maxAtoms + 1);
    for (int i = 0; i < atoms; ++i)
      text += kAtoms[Below(static_cast<int>(kAtoms.size()))];
    // Now and then a raw byte, which may cut a character.
    if (Below(4) == 0)
      text += static_cast<char>(Below(256));
    return text;
  }

  // A text made of whole atoms only, of the literal-friendly ones most times.
  std::string Marker() {
    static const std::vector<std::string> literal = {"<",
                                                     ">",
                                                     "/",
                                                     "a",
                                                     "B",
                                                     "t",
                                                     "[",
                                                     "(",
                                                     "?",
                                                     "\xD6\xD0",
                                                     "\x81\x5C",
                                                     "\r\n",
                                                     "#\xD2\xFD\xBA\xC5"};
    std::string marker;
    // 0 to 3 atoms, so about a quarter of the markers are empty. About one atom in eight comes
    // from the full table and may be a character with a meaning in patterns.
    const int atoms = Below(4);
    for (int i = 0; i < atoms; ++i)
      marker += Below(8) == 0 ? kAtoms[Below(static_cast<int>(kAtoms.size()))]
                              : literal[Below(static_cast<int>(literal.size()))];
    return marker;
  }

  // A subject in which the markers occur, in either case, now and then.
  std::string Subject(const std::string &left, const std::string &right) {
    std::string subject;
    const int parts = Below(8);
    for (int i = 0; i < parts; ++i) {
      const int kind = Below(4);
      std::string part = kind == 0 ? left : kind == 1 ? right : Text(4);
      // Turns about a third of the parts to capitals, to make markers that match only without
      // regard to case. The loop goes by bytes, so the character 0x81 0x61 becomes 0x81 0x41, a
      // different one; that does no harm, as the compared functions all get the finished subject.
      if (Below(3) == 0)
        for (char &c : part)
          if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
      subject += part;
    }
    return subject;
  }

private:
  std::mt19937 m_random;
};

// Bytes in hex, to show a failing case.
std::string Hex(const std::string &text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char shifted right would index before the start of the digit
  // table.
  for (const unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// Character starts by the text routines' rule: a byte from 0x80 takes the next.
std::vector<std::size_t> CharStarts(const std::string &text) {
  // "a\xD6\xD0b" gives 0, 1 and 3. A cut character at the end still gets its start, and the step
  // of two then leaves the loop.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1)
    starts.push_back(i);
  return starts;
}

// Folds byte by byte, second bytes included: 0x81 0x41 becomes 0x81 0x61. With case off,
// RefReplace therefore treats these two characters as equal.
std::string LowerAscii(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Reference for one pair of ReplacePairs. "start" is a 1-based byte position and must leave room
// for the find text; otherwise the text comes back unchanged, and so it does for 0, which the
// caller has to turn into 1 first. For "a-a-a" with "a" to "x" from 2, the first "a" is copied
// untouched and the result is "a-x-x".
std::string RefReplace(const std::string &text, const std::string &find,
                       const std::string &replacement, int start, std::optional<int> count,
                       bool caseSensitive) {
  if (text.empty())
    return "";
  const long long n = static_cast<long long>(text.size());
  const long long m = static_cast<long long>(find.size());
  if (m == 0 || m > n || start < 1 || start > n - m + 1 || (count && *count < 1))
    return text;
  // Only the comparison uses the folded copies. The output is cut from the original text, so
  // characters that are not replaced keep their case.
  const std::string hay = caseSensitive ? text : LowerAscii(text);
  const std::string needle = caseSensitive ? find : LowerAscii(find);
  std::string out = text.substr(0, start - 1);
  long long i = start - 1;
  int made = 0;
  while (i < n) {
    // Turns false when the rest is shorter than the find text or the count is used up. Neither can
    // change back, so the rest is copied in one go.
    const bool canReplace = i + m <= n && (!count || made < *count);
    if (canReplace && hay.substr(i, m) == needle) {
      out += replacement;
      i += m;
      ++made;
    } else if (!canReplace) {
      out += text.substr(i);
      break;
    } else {
      // Steps over a two-byte character whole, so that no comparison starts on its second byte.
      // For a cut character at the end, substr gives the one byte left and i passes n, which ends
      // the loop.
      const long long step = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
      out += text.substr(i, step);
      i += step;
    }
  }
  return out;
}

std::string RefEscape(const std::string &marker) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"?", "\\?"}, {"*", "\\*"}, {"+", "\\+"}, {"[", "\\["}, {"]", "\\]"},
      {"(", "\\("}, {")", "\\)"}, {"{", "\\{"}, {"}", "\\}"}, {"#\xD2\xFD\xBA\xC5", "\""}};
  // Each entry is a separate pass over the result of the one before. That escapes nothing twice,
  // because no entry searches for a backslash and the character a pass adds one to is not searched
  // for again.
  std::string text = marker;
  for (const auto &[find, replacement] : table)
    text = RefReplace(text, find, replacement, 1, std::nullopt, false);
  return RefReplace(text, "\r\n", "\\n", 1, std::nullopt, true);
}

// Only the start of a hit must be the start of a character; its end may fall inside one, so "\xD6"
// is found in "ab\xD6\xD0". The empty text is answered first, since it contains nothing, not even
// an empty needle.
bool RefContains(const std::string &text, const std::string &needle) {
  if (text.empty())
    return false;
  for (std::size_t start : CharStarts(text))
    if (text.compare(start, needle.size(), needle) == 0 && start + needle.size() <= text.size())
      return true;
  return false;
}

std::vector<std::string> RefSplit(const std::string &text, char separator) {
  std::vector<std::string> pieces;
  std::string current;
  bool open = false;
  for (std::size_t start : CharStarts(text)) {
    const std::string character =
        text.substr(start, 2).substr(0, static_cast<unsigned char>(text[start]) >= 0x80 ? 2 : 1);
    // The size check belongs to the rule: a two-byte character that holds the separator as its
    // second byte goes into the piece. "\x95|1|" therefore gives the single piece "\x95|1".
    if (character.size() == 1 && character[0] == separator) {
      pieces.push_back(current);
      current.clear();
      open = false;
    } else {
      current += character;
      open = true;
    }
  }
  // Adds the text after the last separator only if there is some, so "3|2|1|" gives three pieces
  // and "|" gives one empty piece.
  if (open)
    pieces.push_back(current);
  return pieces;
}

// ExtractAllBetween for literal markers, by brute force over UTF-16 units:
// every start, every end, as the engine's leftmost-shortest rule reads.
std::optional<std::vector<std::string>>
RefExtract(const std::string &subject, const std::string &left, const std::string &right) {
  // Turns escaped pattern text back into the units it matches, so the two characters "\[" become
  // "[" and "\n" becomes a line feed. It gives no value when a character keeps a pattern meaning,
  // such as a bare "." or "|", because plain comparison cannot stand in for the engine there.
  auto literal = [](const std::string &escaped) -> std::optional<std::u16string> {
    std::u16string units = Cp936ToUtf16(escaped), out;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (std::u16string_view(u".^$|?*+[](){}").find(units[i]) != std::u16string_view::npos)
        return std::nullopt;
      if (units[i] == u'\\') {
        // A backslash at the very end would act on whatever follows the marker in the pattern, so
        // such a marker is no literal either.
        if (i + 1 == units.size() ||
            std::u16string_view(u"?*+[](){}n").find(units[i + 1]) == std::u16string_view::npos)
          return std::nullopt;
        out += units[i + 1] == u'n' ? u'\n' : units[i + 1];
        ++i;
      } else {
        out += units[i];
      }
    }
    return out;
  };
  // This reference relies on EscapeForPattern, itself one of the tested functions. The test
  // against RefEscape checks that function separately.
  const auto l = literal(EscapeForPattern(left));
  const auto r = literal(EscapeForPattern(right));
  if (!l || !r)
    return std::nullopt;
  const std::u16string s = Cp936ToUtf16(subject);
  // Folds A to Z only, as the matching without case does, so full-width letters stay different.
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  auto at = [&](std::size_t pos, const std::u16string &m) {
    if (pos + m.size() > s.size())
      return false;
    for (std::size_t i = 0; i < m.size(); ++i)
      if (fold(s[pos + i]) != fold(m[i]))
        return false;
    return true;
  };
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    bool found = false;
    for (std::size_t start = pos; start <= s.size() && !found; ++start) {
      if (!at(start, *l))
        continue;
      // Ends are tried from the nearest on, so the first right marker found gives the shortest
      // piece. If none follows, the outer loop goes on to the next start.
      for (std::size_t end = start + l->size(); end <= s.size(); ++end) {
        if (at(end, *r)) {
          pieces.push_back(Utf16ToCp936(s.substr(start + l->size(), end - start - l->size())));
          const std::size_t matchEnd = end + r->size();
          // A match that took no characters moves the search on by one unit; otherwise the same
          // empty place would be found for ever. With two empty markers "ab" gives pieces at 0, 1
          // and 2, and the position 3 ends the loop.
          pos = matchEnd > start ? matchEnd : matchEnd + 1;
          found = true;
          break;
        }
      }
    }
    if (!found)
      break;
  }
  return pieces;
}

// A slow backtracking matcher over UTF-16 units, written from the rules of the
// regular-expression object: every start position in turn, leftmost match,
// "." and multiline "^" "$" by the line breaks (LF, CR, VT, FF, NEL, U+2028,
// U+2029; "^" also at the very end after a final break), ASCII classes,
// letters without case for A-Z only. Patterns come from a small grammar whose
// quantified parts never match the empty text, where engines may differ.
struct RefNode {
  // A sequence or an alternation may have any number of children, a repeat has exactly one, and
  // sets and anchors have none.
  enum Kind { kSet, kStart, kEnd, kSeq, kAlt, kRepeat } kind = kSeq;
  std::string text;                      // the pattern text of a set
  std::function<bool(char16_t)> accepts; // a set: its characters before negation
  bool negated = false;
  std::vector<std::unique_ptr<RefNode>> children;
  int min = 0, max = 0; // max -1: no bound
  bool greedy = true;
};

bool IsBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Matches by continuations: a node that fits at a position calls "next" with the position behind
// it. False from "next" means that the rest did not fit, and the node then tries its other ways.
// The order of these tries therefore decides which of several possible matches is reported.
class RefMatcher {
public:
  RefMatcher(const std::u16string &subject, bool caseSensitive)
      : m_s(subject), m_caseSensitive(caseSensitive) {}

  using Cont = std::function<bool(std::size_t)>;

  bool Match(const RefNode &node, std::size_t pos, const Cont &next) const {
    switch (node.kind) {
    case RefNode::kSet:
      return pos < m_s.size() && Accepts(node, m_s[pos]) && next(pos + 1);
    case RefNode::kStart:
      // Looks one unit back, so the place between CR and LF is a line start, and so is the end of
      // a subject that closes with a line break.
      return (pos == 0 || IsBreak(m_s[pos - 1])) && next(pos);
    case RefNode::kEnd:
      return (pos == m_s.size() || IsBreak(m_s[pos])) && next(pos);
    case RefNode::kSeq:
      return Seq(node, 0, pos, next);
    case RefNode::kAlt:
      // The first alternative that lets the rest match wins, not the longest one: "a|ab" on "ab"
      // takes just "a".
      for (const auto &child : node.children)
        if (Match(*child, pos, next))
          return true;
      return false;
    case RefNode::kRepeat:
      return Repeat(node, 0, pos, next);
    }
    return false;
  }

private:
  // Without case, a character is in the set when it or its other case is;
  // negation comes after that, so "[^a]" takes neither "a" nor "A".
  bool Accepts(const RefNode &node, char16_t c) const {
    bool in = node.accepts(c);
    if (!m_caseSensitive && c >= u'a' && c <= u'z')
      in = in || node.accepts(char16_t(c - 32));
    if (!m_caseSensitive && c >= u'A' && c <= u'Z')
      in = in || node.accepts(char16_t(c + 32));
    return in != node.negated;
  }
  bool Seq(const RefNode &node, std::size_t i, std::size_t pos, const Cont &next) const {
    if (i == node.children.size())
      return next(pos);
    // The lambda holds the remaining children, so when a later child fails, control returns into
    // this one for its next way to match.
    return Match(*node.children[i], pos, [&](std::size_t p) { return Seq(node, i + 1, p, next); });
  }
  bool Repeat(const RefNode &node, int count, std::size_t pos, const Cont &next) const {
    const RefNode &child = *node.children[0];
    auto more = [&](std::size_t p) { return Repeat(node, count + 1, p, next); };
    // Below the minimum there is no choice but to match the child once more. A maximum of -1 never
    // equals the count, which starts at 0, so such a repeat has no upper bound.
    if (count < node.min)
      return Match(child, pos, more);
    if (count == node.max)
      return next(pos);
    // Greedy and lazy differ only in which way comes first. A child that matched the empty text
    // would recurse here without end when there is no bound, so the grammar must never put one
    // under a quantifier.
    if (node.greedy)
      return Match(child, pos, more) || next(pos);
    return next(pos) || Match(child, pos, more);
  }

  // Held by reference, so the subject must outlive the matcher.
  const std::u16string &m_s;
  bool m_caseSensitive;
};

// Every match as (text, position): left to right, the next search after an
// empty match one unit further on. Positions of empty matches read -2.
std::vector<std::pair<std::string, int>> RefMatches(const RefNode &root, const std::string &subject,
                                                    bool caseSensitive) {
  const std::u16string s = Cp936ToUtf16(subject);
  const RefMatcher matcher(s, caseSensitive);
  std::vector<std::pair<std::string, int>> matches;
  std::size_t start = 0;
  while (start <= s.size()) {
    bool found = false;
    for (std::size_t at = start; at <= s.size() && !found; ++at) {
      std::size_t end = 0;
      // The last continuation accepts any end, so the first way through the pattern is the one
      // recorded, as in a backtracking engine.
      if (!matcher.Match(root, at, [&](std::size_t e) {
            end = e;
            return true;
          }))
        continue;
      found = true;
      // The position is an index of UTF-16 units. It equals the byte offset that MatchText reports
      // only for ASCII subjects, which are the ones the caller builds.
      matches.emplace_back(Utf16ToCp936(s.substr(at, end - at)),
                           end > at ? static_cast<int>(at) : -2);
      // For "^" on "a\n" this gives an empty match at 0, goes on from 1, finds the next at 2 and
      // stops at 3, past the end.
      start = end > at ? end : end + 1;
    }
    if (!found)
      break;
  }
  return matches;
}

// Random patterns of the grammar, with their text.
class RandomPatterns {
public:
  explicit RandomPatterns(RandomTexts &random) : m_random(random) {}

  // Appends the pattern to "text" and returns the tree for the same pattern. The two are built in
  // step, so a change to one must be made to the other, or the engine and the reference would be
  // given different patterns.
  std::unique_ptr<RefNode> Pattern(std::string &text) { return Alt(text, 2); }

private:
  static std::unique_ptr<RefNode> Set(std::string text, std::function<bool(char16_t)> accepts,
                                      bool negated = false) {
    auto node = std::make_unique<RefNode>();
    node->negated = negated;
    node->kind = RefNode::kSet;
    node->text = std::move(text);
    node->accepts = std::move(accepts);
    return node;
  }

  // Adds one element to the text. It sets canQuantify to false for an anchor, which takes no
  // character and so must not be repeated.
  std::unique_ptr<RefNode> Atom(std::string &text, int depth, bool &canQuantify) {
    canQuantify = true;
    auto is = [](char16_t want) { return [want](char16_t c) { return c == want; }; };
    auto space = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); };
    auto word = [](char16_t c) {
      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
             c == u'_';
    };
    std::unique_ptr<RefNode> node;
    // 15 and 16 reach the default branch, which builds a group. The atoms inside a group are drawn
    // with depth 0, which stops at 14, so groups do not nest.
    switch (m_random.Below(depth > 0 ? 17 : 15)) {
    case 0:
      node = Set("a", is(u'a'));
      break;
    case 1:
      node = Set("b", is(u'b'));
      break;
    case 2:
      node = Set("A", is(u'A'));
      break;
    case 3:
      node = Set("\\r", is(u'\r'));
      break;
    case 4:
      node = Set("\\n", is(u'\n'));
      break;
    case 5:
      // "." is the set of line breaks negated, so the matcher and this set share one definition of
      // a break.
      node = Set(".", IsBreak, true);
      break;
    case 6:
      node = Set("\\s", space);
      break;
    case 7:
      node = Set("\\w", word);
      break;
    case 8:
      node = Set("\\d", [](char16_t c) { return c >= u'0' && c <= u'9'; });
      break;
    case 9:
      // "[]" accepts no character and "[^]" accepts each one, line breaks included. Both count as
      // sets that take a character, so both may be quantified.
      node = Set("[]", [](char16_t) { return false; });
      break;
    case 10:
      node = Set(
          "[^]", [](char16_t) { return false; }, true);
      break;
    case 11:
      node = Set("[^a]", is(u'a'), true);
      break;
    case 12:
      node = Set("[\\s\\S]", [](char16_t) { return true; });
      break;
    case 13:
    case 14: {
      node = std::make_unique<RefNode>();
      node->kind = m_random.Below(2) == 0 ? RefNode::kStart : RefNode::kEnd;
      text += node->kind == RefNode::kStart ? "^" : "$";
      canQuantify = false;
      // Returns here because the anchor has already added its text and its node has no set text
      // for the common ending.
      return node;
    }
    default: {
      // A group whose every alternative takes at least one character, so it
      // may be quantified like a single character.
      std::string inner;
      auto alt = std::make_unique<RefNode>();
      alt->kind = RefNode::kAlt;
      const int alternatives = 1 + m_random.Below(2);
      for (int i = 0; i < alternatives; ++i) {
        if (i > 0)
          inner += "|";
        bool unused = false;
        auto seq = std::make_unique<RefNode>();
        seq->kind = RefNode::kSeq;
        // Anchors may come first, but the loop runs until an atom that takes a character has been
        // added. An alternative can thus be "^$a" but not "^" alone, which keeps an empty match
        // out of a repeated group.
        do {
          seq->children.push_back(Atom(inner, 0, unused));
        } while (!unused); // ends with something that takes a character
        alt->children.push_back(std::move(seq));
      }
      // Capturing or not makes no difference to the comparison, which looks at whole matches only;
      // both forms are there to be parsed.
      text += (m_random.Below(2) == 0 ? "(" : "(?:") + inner + ")";
      return alt;
    }
    }
    text += node->text;
    return node;
  }

  std::unique_ptr<RefNode> Quantified(std::string &text, int depth) {
    bool canQuantify = false;
    auto atom = Atom(text, depth, canQuantify);
    // Atom has already written its text, so whatever is decided here can simply be appended behind
    // it.
    if (!canQuantify || m_random.Below(2) == 0)
      return atom;
    auto repeat = std::make_unique<RefNode>();
    repeat->kind = RefNode::kRepeat;
    const struct {
      const char *text;
      int min, max;
    } quantifiers[] = {{"*", 0, -1}, {"+", 1, -1}, {"?", 0, 1}, {"{0,2}", 0, 2}, {"{2}", 2, 2}};
    const auto &q = quantifiers[m_random.Below(5)];
    repeat->min = q.min;
    repeat->max = q.max;
    // About two in three quantifiers are greedy. The others get a "?" after the quantifier, which
    // makes it lazy.
    repeat->greedy = m_random.Below(3) != 0;
    text += q.text;
    if (!repeat->greedy)
      text += "?";
    repeat->children.push_back(std::move(atom));
    return repeat;
  }

  // Adds one or two alternatives of one to three elements each. Unlike a group, an alternative at
  // this level may match the empty text, since nothing repeats it.
  std::unique_ptr<RefNode> Alt(std::string &text, int depth) {
    auto alt = std::make_unique<RefNode>();
    alt->kind = RefNode::kAlt;
    const int alternatives = m_random.Below(4) == 0 ? 2 : 1;
    for (int i = 0; i < alternatives; ++i) {
      if (i > 0)
        text += "|";
      auto seq = std::make_unique<RefNode>();
      seq->kind = RefNode::kSeq;
      const int atoms = 1 + m_random.Below(3);
      for (int j = 0; j < atoms; ++j)
        seq->children.push_back(Quantified(text, depth));
      alt->children.push_back(std::move(seq));
    }
    return alt;
  }

  // Shared with the code that builds the subjects, so an added or removed draw changes all later
  // patterns and subjects of the test.
  RandomTexts &m_random;
};

TEST(TextProperties, ReplacePairsMatchesTheReference) {
  RandomTexts random(20261218);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random.Text(12);
    const std::string find1 = random.Text(2), find2 = random.Text(2);
    const std::string with1 = random.Text(2), with2 = random.Text(2);
    // Runs from -1 to one past the length plus nothing more: a text of 5 bytes gets -1 to 6, which
    // covers negative, zero, valid and too large starts.
    const int start = random.Below(static_cast<int>(text.size()) + 3) - 1;
    // No limit in about a third of the rounds, otherwise -1 to 2, so counts that forbid any
    // replacement occur too.
    const std::optional<int> count =
        random.Below(3) == 0 ? std::nullopt : std::optional<int>(random.Below(4) - 1);
    const bool caseSensitive = random.Below(2) == 0;
    const int effectiveStart = start == 0 ? 1 : start;
    // The second pair works on the result of the first, again from the same start and with the
    // full count.
    const std::string expected =
        RefReplace(RefReplace(text, find1, with1, effectiveStart, count, caseSensitive), find2,
                   with2, effectiveStart, count, caseSensitive);
    ASSERT_EQ(ReplacePairs(text, count, start, caseSensitive, find1, with1, find2, with2), expected)
        << "round " << round;
  }
}

TEST(TextProperties, EscapeContainsAndSplitMatchTheReference) {
  RandomTexts random(936);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random.Text(12);
    const std::string needle = random.Text(2);
    ASSERT_EQ(EscapeForPattern(text), RefEscape(text)) << "round " << round;
    ASSERT_EQ(Cp936Contains(text, needle), RefContains(text, needle)) << "round " << round;
    ASSERT_EQ(Cp936Split(text, '|'), RefSplit(text, '|')) << "round " << round;
  }
}

// The literal scan, the engine and the brute-force reference agree.
TEST(TextProperties, ExtractAllBetweenMatchesTheEngineAndTheReference) {
  RandomTexts random(4242);
  int literalRounds = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string left = random.Marker();
    const std::string right = random.Marker();
    const std::string subject = random.Subject(left, right);
    // No limit in most rounds, otherwise -1 to 4, which brings in the negative value and limits
    // that fall near the short pieces.
    const int maxLength = random.Below(4) == 0 ? random.Below(6) - 1 : 0;
    std::vector<std::string> scanned, byRegex;
    // The two remainders go through all four settings of the marker options within any six rounds.
    const int count = ExtractAllBetween(subject, left, right, scanned, maxLength, "<", ">",
                                        round % 2 == 0, round % 3 == 0);
    ExtractAllBetweenByRegex(subject, left, right, byRegex, maxLength, "<", ">", round % 2 == 0,
                             round % 3 == 0);
    const std::string inputs =
        "left " + Hex(left) + "| right " + Hex(right) + "| subject " + Hex(subject);
    ASSERT_EQ(scanned, byRegex) << inputs;
    ASSERT_EQ(count, static_cast<int>(scanned.size()));
    // The brute-force reference knows neither length limit nor prefix, suffix or included markers,
    // so it is compared with a second call that leaves them at their defaults. Rounds with a
    // marker that is no literal compare the two paths only.
    if (const auto reference = RefExtract(subject, left, right)) {
      ++literalRounds;
      std::vector<std::string> plain;
      ExtractAllBetween(subject, left, right, plain);
      ASSERT_EQ(plain, *reference) << inputs;
    }
  }
  // Makes sure that the reference really took part; if nearly every marker were turned down as no
  // literal, the test would otherwise pass without it.
  EXPECT_GT(literalRounds, 2000);
}

// Random patterns over subjects full of line breaks (CR LF pairs, a final
// break) agree with the slow matcher: every start position, the LF of a CR LF
// included, "^" at the very end, quantified empty classes.
TEST(TextProperties, RegexObjectMatchesTheSlowMatcher) {
  RandomTexts random(2126);
  RandomPatterns patterns(random);
  // ASCII only, so that byte offsets from the object and unit indexes from the reference are the
  // same numbers.
  const std::vector<std::string> pieces = {"a", "A", "b", "x", "1", " ", "\r", "\n", "\r\n"};
  for (int round = 0; round < 4000; ++round) {
    std::string pattern;
    const auto root = patterns.Pattern(pattern);
    std::string subject;
    const int length = random.Below(9);
    for (int i = 0; i < length; ++i)
      subject += pieces[random.Below(static_cast<int>(pieces.size()))];
    const bool caseSensitive = random.Below(3) == 0;
    RegexObject regex;
    // The grammar writes valid patterns only, so a refusal by Create is a failure in itself and
    // not a case to skip.
    ASSERT_TRUE(regex.Create(pattern, subject, caseSensitive)) << pattern;
    std::vector<std::pair<std::string, int>> found;
    for (int i = 1; i <= regex.MatchCount(); ++i) {
      int position = 0;
      std::string text = regex.MatchText(i, &position);
      found.emplace_back(std::move(text), position);
    }
    // Compares texts and positions together, which tells apart equal texts found at different
    // places.
    ASSERT_EQ(found, RefMatches(*root, subject, caseSensitive))
        << "pattern " << pattern << " | subject " << Hex(subject);
  }
}

// Long pieces: the engine's limits grow with the subject, so a lazy scan
// finds every piece at any length, the ones after a long piece included, by
// either path; a left marker that is no literal goes through the engine.
TEST(TextProperties, LongPiecesAreAllFound) {
  RandomTexts random(1000);
  for (const std::size_t length : {std::size_t(10), std::size_t(999'997), std::size_t(2'500'000)}) {
    for (int round = 0; round < 2; ++round) {
      // The long piece is all "x" or all line feeds; the second kind also shows that a piece of
      // any length may run over line breaks.
      std::string subject = "<a>" + std::string(length, random.Below(2) == 0 ? 'x' : '\n');
      subject += "</a>";
      const int tail = random.Below(4);
      // Up to three further parts, each a short element or filler without markers, show whether
      // the search goes on after the long piece.
      for (int i = 0; i < tail; ++i)
        subject += random.Below(2) == 0 ? "<a>tail" + std::to_string(i) + "</a>" : "\r\n..";
      const std::optional<std::vector<std::string>> reference = RefExtract(subject, "<a>", "</a>");
      ASSERT_TRUE(reference);
      std::vector<std::string> byRegex, notLiteral;
      ExtractAllBetweenByRegex(subject, "<a>", "</a>", byRegex);
      EXPECT_EQ(byRegex, *reference) << "length " << length;
      // The "." is not escaped, so this marker has to be handled as a pattern. In these subjects
      // "<a" is always followed by ">", so it finds the same pieces as "<a>".
      ExtractAllBetween(subject, "<a.", "</a>", notLiteral);
      EXPECT_EQ(notLiteral, *reference) << "length " << length;
    }
  }
}

} // namespace
} // namespace vexmoor
