#include "text/extract.h"

#include "platform/codepage.h"
#include "text/cp936.h"
#include "text/regex_object.h"

#include <cstring>
#include <unordered_map>

// ExtractAllBetween runs the pattern EscapeForPattern(left) + "([\s\S]*?)" +
// EscapeForPattern(right) with a RegexObject. When both escaped markers are
// plain literals (as every XML tag is), it finds the same matches with a
// direct scan instead: a regex engine tries the lazy group from every left
// marker to the end of the subject when no right marker follows, which is
// quadratic on a subject full of left markers. The scan is exact:
// - The regex matches in UTF-16 units, one per character of the subject as the
//   code-page conversion reads it (Cp936ToUtf16). The scan compares bytes only
//   at those character starts, and a marker made of valid characters has one
//   byte form, so a byte match is a unit match and the other way round.
// - Letters compare without case only for A-Z and a-z, in single-byte
//   characters, as the engine does.
// - Leftmost match: the first left marker wins when any right marker follows
//   it; when none follows, none follows any later left marker either, so the
//   search ends. After an empty match (both markers empty) the next search
//   starts one character further on.
// - A piece goes through UTF-16 and back, as the engine's result does.

namespace vexmoor {
namespace {

constexpr std::string_view kLazyGroup = "([\\s\\S]*?)";

// Bytes of one character as Cp936ToUtf16 reads it.
std::size_t DecodedCharLength(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b >= 0x81 && b <= 0xFE && pos + 1 < text.size()) {
    const auto t = static_cast<unsigned char>(text[pos + 1]);
    if (t >= 0x40 && t <= 0xFE && t != 0x7F)
      return 2;
  }
  return 1;
}

unsigned char FoldAsciiCase(unsigned char b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; }

// A marker whose escaped form matches itself literally.
struct LiteralMarker {
  std::string bytes;
  std::string caseless; // per byte: 1 when it is a single-byte letter
};

// The literal that an escaped marker stands for, when it is one: no pattern
// character left unescaped, and a backslash only before one of the escaped
// characters or as the "\n" of a line break. Characters that do not convert back to the same
// bytes (an undecodable byte) also rule the scan out.
std::optional<LiteralMarker> LiteralOf(std::string_view escaped) {
  const std::u16string units = Cp936ToUtf16(escaped);
  std::u16string literal;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    // The escaping steps over two-byte characters by the text rule, while the
    // conversion reads 0x80 or a lead byte before a non-trail byte as a
    // character of its own, so a pattern character can stay unescaped here.
    if (std::u16string_view(u".^$|?*+[](){}").find(c) != std::u16string_view::npos)
      return std::nullopt;
    if (c != u'\\') {
      literal += c;
      continue;
    }
    if (++i == units.size())
      return std::nullopt;
    const char16_t escapedChar = units[i];
    if (escapedChar == u'n')
      literal += u'\n';
    else if (std::u16string_view(u"?*+[](){}").find(escapedChar) != std::u16string_view::npos)
      literal += escapedChar;
    else
      return std::nullopt;
  }
  LiteralMarker marker{Utf16ToCp936(literal), {}};
  if (Cp936ToUtf16(marker.bytes) != literal)
    return std::nullopt;
  for (std::size_t pos = 0; pos < marker.bytes.size();) {
    const std::size_t length = DecodedCharLength(marker.bytes, pos);
    const auto b = static_cast<unsigned char>(marker.bytes[pos]);
    const bool letter = length == 1 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
    marker.caseless.append(length, letter ? 1 : 0);
    pos += length;
  }
  return marker;
}

// LiteralOf(EscapeForPattern(marker)), remembered: a refresh asks for the
// same seven tag pairs for every row, and working a marker out takes several
// code-page conversions.
using KnownLiterals = std::unordered_map<std::string, std::optional<LiteralMarker>>;

KnownLiterals &TheKnownLiterals() {
  thread_local KnownLiterals known;
  // Callers with ever new markers must not grow it without bound.
  if (known.size() >= 256)
    known.clear();
  return known;
}

// The reference stays valid until the next TheKnownLiterals().
const std::optional<LiteralMarker> &LiteralFor(KnownLiterals &known, std::string_view marker) {
  if (auto it = known.find(std::string(marker)); it != known.end())
    return it->second;
  return known.emplace(std::string(marker), LiteralOf(EscapeForPattern(marker))).first->second;
}

bool MarkerAt(std::string_view text, std::size_t pos, const LiteralMarker &marker) {
  for (std::size_t i = 0; i < marker.bytes.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[pos + i]);
    const auto b = static_cast<unsigned char>(marker.bytes[i]);
    if (a != b && (marker.caseless[i] == 0 || FoldAsciiCase(a) != FoldAsciiCase(b)))
      return false;
  }
  return true;
}

// First character start from `from` (itself a character start) where the
// marker matches; npos when there is none.
std::size_t FindMarker(std::string_view text, std::size_t from, const LiteralMarker &marker) {
  const std::size_t length = marker.bytes.size();
  if (length == 0)
    return from;
  const auto first = static_cast<unsigned char>(marker.bytes[0]);
  // A byte below 0x40 is never the second byte of a character, so memchr may
  // jump straight to it (every XML tag begins with "<").
  const bool jump = first < 0x40;
  std::size_t pos = from;
  while (pos + length <= text.size()) {
    if (jump) {
      const void *hit = std::memchr(text.data() + pos, first, text.size() - length + 1 - pos);
      if (hit == nullptr)
        return std::string_view::npos;
      pos = static_cast<std::size_t>(static_cast<const char *>(hit) - text.data());
    }
    if (MarkerAt(text, pos, marker))
      return pos;
    pos += DecodedCharLength(text, pos);
  }
  return std::string_view::npos;
}

// The matches of the pattern, as (piece start, piece end) byte pairs.
std::vector<std::pair<std::size_t, std::size_t>>
ScanLiteral(std::string_view subject, const LiteralMarker &left, const LiteralMarker &right) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    const std::size_t leftAt = FindMarker(subject, pos, left);
    if (leftAt == std::string_view::npos)
      break;
    const std::size_t pieceStart = leftAt + left.bytes.size();
    const std::size_t rightAt = FindMarker(subject, pieceStart, right);
    if (rightAt == std::string_view::npos)
      break;
    pieces.emplace_back(pieceStart, rightAt);
    const std::size_t matchEnd = rightAt + right.bytes.size();
    if (matchEnd > leftAt)
      pos = matchEnd;
    else if (matchEnd < subject.size())
      pos = matchEnd + DecodedCharLength(subject, matchEnd);
    else
      break;
  }
  return pieces;
}

void AppendElement(std::vector<std::string> &results, std::string_view piece, int maxLength,
                   std::string_view prefix, std::string_view suffix, std::string_view left,
                   std::string_view right, bool includeLeft, bool includeRight) {
  if (maxLength != 0 && static_cast<long long>(piece.size()) > maxLength)
    return;
  std::string element;
  element.reserve(left.size() + prefix.size() + piece.size() + suffix.size() + right.size());
  if (includeLeft)
    element += left;
  element += prefix;
  element += piece;
  element += suffix;
  if (includeRight)
    element += right;
  results.push_back(std::move(element));
}

} // namespace

std::string ExtractPattern(std::string_view left, std::string_view right) {
  std::string pattern = EscapeForPattern(left);
  pattern += kLazyGroup;
  pattern += EscapeForPattern(right);
  return pattern;
}

int ExtractAllBetween(std::string_view subject, std::string_view left, std::string_view right,
                      std::vector<std::string> &results, int maxLength, std::string_view prefix,
                      std::string_view suffix, bool includeLeft, bool includeRight) {
  results.clear();
  KnownLiterals &known = TheKnownLiterals();
  const std::optional<LiteralMarker> &leftLiteral = LiteralFor(known, left);
  const std::optional<LiteralMarker> &rightLiteral = LiteralFor(known, right);
  if (leftLiteral && rightLiteral) {
    for (const auto &[begin, end] : ScanLiteral(subject, *leftLiteral, *rightLiteral)) {
      const std::string_view bytes = subject.substr(begin, end - begin);
      // Bytes that the conversion reads as they are come back unchanged;
      // anything else takes the engine's way through UTF-16.
      bool plain = true;
      for (const char c : bytes)
        plain = plain && static_cast<unsigned char>(c) < 0x80;
      if (plain)
        AppendElement(results, bytes, maxLength, prefix, suffix, left, right, includeLeft,
                      includeRight);
      else
        AppendElement(results, Utf16ToCp936(Cp936ToUtf16(bytes)), maxLength, prefix, suffix, left,
                      right, includeLeft, includeRight);
    }
    return static_cast<int>(results.size());
  }
  return ExtractAllBetweenByRegex(subject, left, right, results, maxLength, prefix, suffix,
                                  includeLeft, includeRight);
}

int ExtractAllBetweenByRegex(std::string_view subject, std::string_view left,
                             std::string_view right, std::vector<std::string> &results,
                             int maxLength, std::string_view prefix, std::string_view suffix,
                             bool includeLeft, bool includeRight) {
  results.clear();
  RegexObject regex;
  regex.Create(ExtractPattern(left, right), subject);
  const int count = regex.MatchCount();
  for (int i = 1; i <= count; ++i)
    AppendElement(results, regex.SubMatchText(i, 1), maxLength, prefix, suffix, left, right,
                  includeLeft, includeRight);
  return static_cast<int>(results.size());
}

std::string EscapeForPattern(std::string_view marker) {
  std::string escaped = ReplacePairs(marker, std::nullopt, 1, false, "?", "\\?", "*", "\\*", "+",
                                     "\\+", "[", "\\[", "]", "\\]");
  escaped = ReplacePairs(escaped, std::nullopt, 1, false, "(", "\\(", ")", "\\)", "{", "\\{", "}",
                         "\\}", kQuotePlaceholder, "\"");
  return Cp936Replace(escaped, "\r\n", "\\n", 1, std::nullopt, true);
}

std::string ReplacePairs(std::string_view text, std::optional<int> count, int start,
                         bool caseSensitive, std::string_view find1, std::string_view replacement1,
                         std::string_view find2, std::string_view replacement2,
                         std::string_view find3, std::string_view replacement3,
                         std::string_view find4, std::string_view replacement4,
                         std::string_view find5, std::string_view replacement5) {
  if (start == 0)
    start = 1;
  const std::pair<std::string_view, std::string_view> pairs[] = {{find1, replacement1},
                                                                 {find2, replacement2},
                                                                 {find3, replacement3},
                                                                 {find4, replacement4},
                                                                 {find5, replacement5}};
  std::string result(text);
  for (const auto &[find, replacement] : pairs) {
    if (!find.empty())
      result = Cp936Replace(result, find, replacement, start, count, caseSensitive);
  }
  return result;
}

} // namespace vexmoor
