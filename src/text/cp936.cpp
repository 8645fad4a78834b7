/*
 * Searches, splits and replaces in byte strings whose characters take one or two bytes, moving
 * from one character start to the next. The step comes from the lead byte alone, so a position
 * means something only when reached from a known character start.
 */
#include "text/cp936.h"

#include <algorithm>
#include <cstddef>

namespace vexmoor {
namespace {

// Gives 2 even for a lead byte that is the last byte, so a walk may end one past the text; callers
// must bound any access that follows.
std::size_t CharLength(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) >= 0x80 ? 2 : 1;
}

unsigned char FoldAsciiCase(unsigned char b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; }

bool EqualAt(std::string_view text, std::size_t pos, std::string_view find, bool caseSensitive) {
  if (caseSensitive)
    return text.compare(pos, find.size(), find) == 0;
  for (std::size_t i = 0; i < find.size(); ++i) {
    if (FoldAsciiCase(static_cast<unsigned char>(text[pos + i])) !=
        FoldAsciiCase(static_cast<unsigned char>(find[i])))
      return false;
  }
  return true;
}

} // namespace

bool Cp936Contains(std::string_view text, std::string_view needle) {
  if (text.empty())
    return false;
  // find() does the fast scanning; `boundary` walks the character starts once,
  // so a hit on a second byte is recognised in linear time overall.
  std::size_t boundary = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t hit = text.find(needle, from);
    if (hit == std::string_view::npos)
      return false;
    // In B0 A1 A1 B0 the needle A1 A1 is found at 1, but boundary steps from 0 to 2, so the hit
    // straddles two characters and the search resumes at 2.
    while (boundary < hit)
      boundary += CharLength(text, boundary);
    if (boundary == hit)
      return true;
    from = boundary; // the hit began on a second byte
  }
}

std::vector<std::string> Cp936Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t pieceStart = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Compared only at character starts, so a second byte equal to the separator does not cut.
    if (text[pos] == separator) {
      pieces.emplace_back(text.substr(pieceStart, pos - pieceStart));
      pieceStart = ++pos;
    } else {
      pos += CharLength(text, pos);
    }
  }
  if (pieceStart < text.size())
    pieces.emplace_back(text.substr(pieceStart));
  return pieces;
}

std::string Cp936Replace(std::string_view text, std::string_view find, std::string_view replacement,
                         int start, std::optional<int> count, bool caseSensitive) {
  if (text.empty())
    return {};
  const int limit = count.value_or(-1);
  // The order matters: the size test keeps the unsigned subtraction from wrapping, and start is
  // known to be positive before its cast. With five bytes of text and two to find, start may be 4
  // at most.
  if (find.empty() || find.size() > text.size() || start < 1 ||
      static_cast<std::size_t>(start) > text.size() - find.size() + 1 || (count && limit < 1))
    return std::string(text);

  std::string result(text.substr(0, start - 1));
  result.reserve(text.size());
  std::size_t pos = start - 1;
  int made = 0;
  while (pos + find.size() <= text.size() && (!count || made < limit)) {
    if (EqualAt(text, pos, find, caseSensitive)) {
      // The walk goes on in text, not in result, so a replacement is never searched again: "a" to
      // "aa" ends.
      result += replacement;
      pos += find.size();
      ++made;
    } else {
      // A cut character at the very end is copied as the single byte it is.
      const std::size_t length = std::min(CharLength(text, pos), text.size() - pos);
      result += text.substr(pos, length);
      pos += length;
    }
  }
  // pos is at most text.size() here, as substr requires; this adds what the limit or a too short
  // rest left over.
  result += text.substr(pos);
  return result;
}

} // namespace vexmoor
