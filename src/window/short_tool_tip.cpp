#include "window/short_tool_tip.h"

namespace vexmoor {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point of a well-formed sequence; 0 for anything else.
char32_t CodePoint(std::string_view bytes) {
  const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(bytes[i])); };
  switch (bytes.size()) {
  case 1:
    return b(0);
  case 2:
    return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  case 3:
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  case 4:
    return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  default:
    return 0;
  }
}

// Columns a character takes: two for the Han, kana, Hangul, full-width forms
// and emoji a title is full of, one for the rest.
int Columns(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

} // namespace

std::string ShortToolTip(std::string_view utf8, std::size_t maxLines, std::size_t lineColumns) {
  std::string out;
  std::size_t lines = 1;
  std::size_t columns = 0; // on the current line
  std::size_t lastAt = 0;  // where the line's last character starts in `out`
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t end = at + 1;
    while (end < utf8.size() && end - at < 4 && Continuation(utf8[end]))
      ++end;
    const std::string_view character = utf8.substr(at, end - at);
    const bool newline = utf8[at] == '\n';
    const std::size_t width = newline ? 0 : std::size_t(Columns(CodePoint(character)));
    if (newline || columns + width > lineColumns) {
      if (lines == maxLines) {
        // A full line: the ellipsis takes its last character's place.
        if (!newline && columns > 0)
          out.resize(lastAt);
        out += kEllipsis;
        return out;
      }
      out += '\n';
      ++lines;
      columns = 0;
      if (newline) {
        at = end;
        continue;
      }
    }
    lastAt = out.size();
    out.append(character);
    columns += width;
    at = end;
  }
  return out;
}

} // namespace vexmoor
