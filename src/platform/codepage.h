#pragma once

// Conversions between code page 936 (the program's own text), UTF-8 and
// UTF-16. They behave like the Windows conversions called without flags:
// malformed input is decoded leniently and a character that code page 936
// cannot represent becomes "?". Safe to call from several threads at once.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmoor {

/// Code page 936 to UTF-16; never fails. Every character gives exactly one
/// UTF-16 unit: a byte below 0x80 itself, 0x80 the euro sign U+20AC, a valid
/// byte pair its character. Undecodable input becomes U+FFFD: a lead byte
/// (0x81-0xFE) with a trail byte in the trail range (0x40-0x7E, 0x80-0xFE) but
/// no character gives one U+FFFD for both bytes; a lead byte followed by a
/// byte outside that range, a cut lead byte at the end and 0xFF give one
/// U+FFFD for the single byte, and the next byte is decoded on its own (so a
/// line break or a "<" after a stray byte survives).
std::u16string Cp936ToUtf16(std::string_view text);

/// Byte offset in `text` of the character that Cp936ToUtf16(text) turns into
/// UTF-16 unit `unitIndex`; text.size() when the index is at or past the end.
std::size_t Cp936OffsetOfUnit(std::string_view text, std::size_t unitIndex);

/// UTF-16 to code page 936; unrepresentable characters (and lone surrogates)
/// become "?", one "?" per character, a surrogate pair counting as one.
/// U+20AC becomes the byte 0x80.
std::string Utf16ToCp936(std::u16string_view text);

/// UTF-8 to UTF-16; each malformed sequence (its maximal subpart, as Unicode
/// recommends) becomes one U+FFFD and decoding goes on with the next byte.
/// Overlong forms, encoded surrogates and values above U+10FFFF are malformed.
std::u16string Utf8ToUtf16(std::string_view bytes);

/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

/// UTF-8 to code page 936 through UTF-16, by the rules above.
std::string Utf8ToCp936(std::string_view bytes);

/// Code page 936 to UTF-8 through UTF-16, by the rules above.
std::string Cp936ToUtf8(std::string_view text);

} // namespace vexmoor
