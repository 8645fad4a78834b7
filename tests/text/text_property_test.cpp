// Random code-page-936 texts against slow, obvious references.

#include "platform/codepage.h"
#include "text/cp936.h"
#include "text/extract.h"

#include <gtest/gtest.h>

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

class RandomTexts {
public:
  explicit RandomTexts(unsigned seed) : m_random(seed) {}

  int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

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
  for (const unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// Character starts by the text routines' rule: a byte from 0x80 takes the next.
std::vector<std::size_t> CharStarts(const std::string &text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1)
    starts.push_back(i);
  return starts;
}

std::string LowerAscii(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string RefReplace(const std::string &text, const std::string &find,
                       const std::string &replacement, int start, std::optional<int> count,
                       bool caseSensitive) {
  if (text.empty())
    return "";
  const long long n = static_cast<long long>(text.size());
  const long long m = static_cast<long long>(find.size());
  if (m == 0 || m > n || start < 1 || start > n - m + 1 || (count && *count < 1))
    return text;
  const std::string hay = caseSensitive ? text : LowerAscii(text);
  const std::string needle = caseSensitive ? find : LowerAscii(find);
  std::string out = text.substr(0, start - 1);
  long long i = start - 1;
  int made = 0;
  while (i < n) {
    const bool canReplace = i + m <= n && (!count || made < *count);
    if (canReplace && hay.substr(i, m) == needle) {
      out += replacement;
      i += m;
      ++made;
    } else if (!canReplace) {
      out += text.substr(i);
      break;
    } else {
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
  std::string text = marker;
  for (const auto &[find, replacement] : table)
    text = RefReplace(text, find, replacement, 1, std::nullopt, false);
  return RefReplace(text, "\r\n", "\\n", 1, std::nullopt, true);
}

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
    if (character.size() == 1 && character[0] == separator) {
      pieces.push_back(current);
      current.clear();
      open = false;
    } else {
      current += character;
      open = true;
    }
  }
  if (open)
    pieces.push_back(current);
  return pieces;
}

// ExtractAllBetween for literal markers, by brute force over UTF-16 units:
// every start, every end, as the engine's leftmost-shortest rule reads.
std::optional<std::vector<std::string>>
RefExtract(const std::string &subject, const std::string &left, const std::string &right) {
  auto literal = [](const std::string &escaped) -> std::optional<std::u16string> {
    std::u16string units = Cp936ToUtf16(escaped), out;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (std::u16string_view(u".^$|?*+[](){}").find(units[i]) != std::u16string_view::npos)
        return std::nullopt;
      if (units[i] == u'\\') {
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
  const auto l = literal(EscapeForPattern(left));
  const auto r = literal(EscapeForPattern(right));
  if (!l || !r)
    return std::nullopt;
  const std::u16string s = Cp936ToUtf16(subject);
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
      for (std::size_t end = start + l->size(); end <= s.size(); ++end) {
        if (at(end, *r)) {
          pieces.push_back(Utf16ToCp936(s.substr(start + l->size(), end - start - l->size())));
          const std::size_t matchEnd = end + r->size();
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

TEST(TextProperties, ReplacePairsMatchesTheReference) {
  RandomTexts random(20261218);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random.Text(12);
    const std::string find1 = random.Text(2), find2 = random.Text(2);
    const std::string with1 = random.Text(2), with2 = random.Text(2);
    const int start = random.Below(static_cast<int>(text.size()) + 3) - 1;
    const std::optional<int> count =
        random.Below(3) == 0 ? std::nullopt : std::optional<int>(random.Below(4) - 1);
    const bool caseSensitive = random.Below(2) == 0;
    const int effectiveStart = start == 0 ? 1 : start;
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
    const int maxLength = random.Below(4) == 0 ? random.Below(6) - 1 : 0;
    std::vector<std::string> scanned, byRegex;
    const int count = ExtractAllBetween(subject, left, right, scanned, maxLength, "<", ">",
                                        round % 2 == 0, round % 3 == 0);
    ExtractAllBetweenByRegex(subject, left, right, byRegex, maxLength, "<", ">", round % 2 == 0,
                             round % 3 == 0);
    const std::string inputs =
        "left " + Hex(left) + "| right " + Hex(right) + "| subject " + Hex(subject);
    ASSERT_EQ(scanned, byRegex) << inputs;
    ASSERT_EQ(count, static_cast<int>(scanned.size()));
    if (const auto reference = RefExtract(subject, left, right)) {
      ++literalRounds;
      std::vector<std::string> plain;
      ExtractAllBetween(subject, left, right, plain);
      ASSERT_EQ(plain, *reference) << inputs;
    }
  }
  EXPECT_GT(literalRounds, 2000);
}

} // namespace
} // namespace vexmoor
