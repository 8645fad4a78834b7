#include "video/kept_text.h"

namespace vexmoor {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte length of the first `chars` code points (all when fewer).
std::size_t PrefixBytes(std::string_view utf8, std::size_t chars) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < chars && at < utf8.size(); ++n) {
    ++at;
    // At most three continuation bytes belong to one code point.
    for (int more = 0; more < 3 && at < utf8.size() && Continuation(utf8[at]); ++more)
      ++at;
  }
  return at;
}

} // namespace

std::string KeptText(std::string_view utf8, std::size_t maxChars) {
  if (maxChars == 0)
    return {};
  // Fewer bytes than characters allowed: nothing to count.
  if (utf8.size() <= maxChars)
    return std::string(utf8);
  if (PrefixBytes(utf8, maxChars) == utf8.size())
    return std::string(utf8);
  std::string kept(utf8.substr(0, PrefixBytes(utf8, maxChars - 1)));
  kept += kEllipsis;
  return kept;
}

void KeepText(std::string &kept, std::string_view utf8, std::size_t maxChars) {
  if (maxChars == 0) {
    kept.clear();
    return;
  }
  const std::size_t whole = utf8.size() <= maxChars ? utf8.size() : PrefixBytes(utf8, maxChars);
  if (whole == utf8.size()) {
    kept.assign(utf8);
    return;
  }
  kept.assign(utf8.substr(0, PrefixBytes(utf8, maxChars - 1)));
  kept += kEllipsis;
}

} // namespace vexmoor
