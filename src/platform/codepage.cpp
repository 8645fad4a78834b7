#include "platform/codepage.h"

// Placeholder conversions; replaced by the iconv-based implementation.

namespace vexmoor {

std::u16string Cp936ToUtf16(std::string_view text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(c < 0x80 ? c : u'?');
  return out;
}
std::string Utf16ToCp936(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}
std::u16string Utf8ToUtf16(std::string_view bytes) { return Cp936ToUtf16(bytes); }
std::string Utf16ToUtf8(std::u16string_view text) { return Utf16ToCp936(text); }
std::string Utf8ToCp936(std::string_view bytes) { return Utf16ToCp936(Utf8ToUtf16(bytes)); }
std::string Cp936ToUtf8(std::string_view text) { return Utf16ToUtf8(Cp936ToUtf16(text)); }

} // namespace vexmoor
