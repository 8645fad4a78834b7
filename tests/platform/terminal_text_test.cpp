/*
 * Checks that text from outside can be printed to a terminal or written to a CSV field without a
 * raw control character getting through. A table fixes the exact escapes, and a small decoder then
 * undoes them for a large number of byte strings. The decoder is strict: it rejects raw controls
 * and unknown escapes, so one round trip proves both that the output is harmless and that no byte
 * was lost.
 */
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vexmoor {
namespace {

// std::string rather than const char *, so that an input can hold a zero byte, as "a\0b"s does.
struct EscapeCase {
  std::string in;
  std::string out;
};

TEST(EscapeControlsTest, WritesEveryControlAndStrayByteAsAnEscape) {
  using namespace std::string_literals;
  // Some literals are split in two because a hex escape takes in every hex digit after it:
  // "\x9b2J" would be read as \x9b2, too large for a char.
  const EscapeCase cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80", "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80"},
      // As the table printer always wrote them.
      {"a\\b", "a\\\\b"},
      {"\t\r\n", "\\t\\r\\n"},
      // C0 and DEL.
      {"\x1b[2J\x1b]0;owned\a", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"a\0b"s, "a\\x00b"},
      {"\x01\x08\x0b\x0c\x1f", "\\x01\\x08\\x0b\\x0c\\x1f"},
      {"\x7f", "\\x7f"},
      // C1, by the character they name; the next code point is text.
      {"\xc2\x80", "\\u0080"},
      {"\xc2\x85", "\\u0085"},
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},
      {"\xc2\x9f", "\\u009f"},
      {"\xc2\xa0", "\xc2\xa0"},
      // No part of well-formed UTF-8: each byte by itself.
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xc2", "\\xc2"},
      {"\xc2\x1b", "\\xc2\\x1b"},
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
      {"\xe4\xb8", "\\xe4\\xb8"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const EscapeCase &c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(EscapeControls(c.in), c.out);
  }
}

// Reads the escapes back; nullopt when the text holds a raw control or C1
// control, or an escape EscapeControls does not write.
std::optional<std::string> Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f)
      return std::nullopt;
    // C1 controls are U+0080 to U+009F, in UTF-8 c2 80 to c2 9f; c2 a0 is ordinary text. A c2
    // before an ASCII byte is refused here too, as it should have been escaped.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0)
      return std::nullopt;
    if (byte != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the letter after the backslash. A backslash that ends the text is not an escape.
    if (++i == text.size())
      return std::nullopt;
    const char kind = text[i];
    if (kind == '\\' || kind == 't' || kind == 'r' || kind == 'n') {
      out += kind == '\\' ? '\\' : kind == 't' ? '\t' : kind == 'r' ? '\r' : '\n';
    } else if (kind == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // i stands on the 'x', so this moves to the second digit and the loop steps past it. "\x1b"
      // gives the single byte 27.
      i += 2;
    } else if (kind == 'u' && text.compare(i + 1, 2, "00") == 0) {
      out += '\xc2';
      out += static_cast<char>(std::stoi(text.substr(i + 3, 2), nullptr, 16));
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

TEST(EscapeControlsTest, AnyBytesGiveNoRawControlAndReadBackWhole) {
  auto check = [](const std::string &bytes) {
    const std::optional<std::string> back = Unescape(EscapeControls(bytes));
    // Must come first: reading *back without a value would be undefined.
    ASSERT_TRUE(back.has_value()) << EscapeControls(bytes);
    ASSERT_EQ(*back, bytes);
  };
  // All 65536 pairs, which covers every lead byte with every byte that can follow it.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b)
      check({static_cast<char>(a), static_cast<char>(b)});
  }
  // Longer runs from a fixed sequence, weighted toward the bytes of
  // multi-byte sequences.
  std::uint32_t state = 12345;
  // The state wraps at 32 bits and starts from a fixed value, so each run checks the same strings
  // and a failure can be repeated. Five bytes have room for a four-byte character and a neighbour.
  for (int n = 0; n < 100000; ++n) {
    std::string bytes;
    for (int k = 0; k < 5; ++k) {
      state = state * 1664525u + 1013904223u;
      const unsigned pick = state >> 24;
      // Picks below 128 become continuation bytes 80 to bf, so 0x45 gives 0x85; the others are
      // used as they are, so 0xe4 stays. No ASCII comes out, as the pairs above cover it.
      bytes += static_cast<char>(pick < 128 ? 0x80 + (pick & 0x3f) : pick);
    }
    check(bytes);
  }
}

TEST(QuotedCsvFieldTest, QuotesAndEscapesLikeTheTerminal) {
  // Quotes are doubled as CSV wants, while line ends and controls become visible escapes, so a
  // field stays on one line.
  const EscapeCase cases[] = {
      {"", "\"\""},
      {"170001", "\"170001\""},
      {"say \"hi\", then go", "\"say \"\"hi\"\", then go\""},
      {"two\r\nlines\\", "\"two\\r\\nlines\\\\\""},
      {"\x1b[2J\xc2\x9b\x9b", "\"\\x1b[2J\\u009b\\x9b\""},
  };
  for (const EscapeCase &c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(QuotedCsvField(c.in), c.out);
  }
}

} // namespace
} // namespace vexmoor
