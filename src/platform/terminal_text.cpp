/*
 * Rewrites text so that its control bytes show as visible escapes. PrintableAscii looks at single
 * bytes; the other functions share the scan in AppendEscapedControls, which keeps well-formed
 * UTF-8 and relies on SequenceLength to tell a whole character from a stray byte. QuotedCsvField
 * adds its quotes on top of that result.
 */
#include "platform/terminal_text.h"

#include <cstdio>

namespace vexmoor {

namespace {

void AppendHex(std::string &out, const char *format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `text` (as
// Unicode's table of well-formed byte sequences has it), or 0.
size_t SequenceLength(std::string_view text) {
  const auto at = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty, as its first byte is read unchecked.
  const unsigned char lead = at(0);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
  // C0 and C1 are left out because they could only begin overlong forms. In the same way E0 80 AF
  // would be a second spelling of '/', which the raised lower bound refuses.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0; // no overlong forms
    if (lead == 0xED)
      high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F; // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // The size test must come first; it keeps at() within the text here and in the loop.
  if (text.size() < length || at(1) < low || at(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i)
    if (!Continuation(at(i)))
      return 0;
  return length;
}

} // namespace

std::string PrintableAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // A backslash passes as it is, so unlike with EscapeControls the result cannot be turned back
    // with certainty.
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

void AppendEscapedControls(std::string &out, std::string_view utf8) {
  // Text that needs no escape goes out in runs, not byte by byte.
  size_t plain = 0; // where the run not yet appended starts
  size_t at = 0;
  const auto flush = [&] { out.append(utf8.substr(plain, at - plain)); };
  while (at < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      ++at;
      continue;
    }
    const size_t length = byte < 0x80 ? 1 : SequenceLength(utf8.substr(at));
    if (length > 1 && !(byte == 0xC2 && static_cast<unsigned char>(utf8[at + 1]) <= 0x9F)) {
      at += length;
      continue;
    }
    flush();
    if (length == 0) {
      AppendHex(out, "\\x%02x", byte);
      // Only one byte is passed, so the next is judged afresh: E2 82 41 gives "\xe2\x82A".
      ++at;
    } else if (length == 2) {
      // For U+0080 to U+009F the second byte equals the code point: C2 85 is U+0085.
      AppendHex(out, "\\u%04x", static_cast<unsigned char>(utf8[at + 1]));
      at += 2;
    } else {
      switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        AppendHex(out, "\\x%02x", byte);
      }
      ++at;
    }
    plain = at;
  }
  flush();
}

std::string EscapeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendEscapedControls(out, utf8);
  return out;
}

std::string QuotedCsvField(std::string_view utf8) {
  const std::string escaped = EscapeControls(utf8);
  std::string out = "\"";
  out.reserve(escaped.size() + 2);
  for (char c : escaped) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return out;
}

} // namespace vexmoor
