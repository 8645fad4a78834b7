#include "window/short_tool_tip.h"

namespace vexmoor {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

std::string ShortToolTip(std::string_view utf8, std::size_t maxLines, std::size_t lineChars) {
  std::string out;
  std::size_t lines = 1;
  std::size_t chars = 0; // on the current line
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t end = at + 1;
    while (end < utf8.size() && end - at < 4 && Continuation(utf8[end]))
      ++end;
    const bool newline = utf8[at] == '\n';
    if (newline || chars == lineChars) {
      if (lines == maxLines) {
        out += kEllipsis;
        return out;
      }
      out += '\n';
      ++lines;
      chars = 0;
      if (newline) {
        at = end;
        continue;
      }
    }
    out.append(utf8.substr(at, end - at));
    ++chars;
    at = end;
  }
  return out;
}

} // namespace vexmoor
