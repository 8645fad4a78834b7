#pragma once

// Conversions between code page 936 (the program's own text), UTF-8 and
// UTF-16. They behave like the Windows conversions called without flags:
// malformed input is decoded leniently and a character that code page 936
// cannot represent becomes "?".

#include <string>
#include <string_view>

namespace vexmoor {

/// Code page 936 to UTF-16. An invalid or cut byte pair becomes U+FFFD... never throws.
std::u16string Cp936ToUtf16(std::string_view text);

/// UTF-16 to code page 936; unrepresentable characters (and lone surrogates)
/// become "?", one "?" per character, a surrogate pair counting as one.
std::string Utf16ToCp936(std::u16string_view text);

/// UTF-8 to UTF-16; each malformed sequence becomes U+FFFD and decoding goes on.
std::u16string Utf8ToUtf16(std::string_view bytes);

/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

/// UTF-8 to code page 936 through UTF-16, by the rules above.
std::string Utf8ToCp936(std::string_view bytes);

/// Code page 936 to UTF-8 through UTF-16, by the rules above.
std::string Cp936ToUtf8(std::string_view text);

} // namespace vexmoor
