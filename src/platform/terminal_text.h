#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

/// The text with every byte outside printable ASCII written as "\xHH", so that
/// an outside value printed to a terminal or log cannot garble it.
std::string PrintableAscii(std::string_view text);

/// UTF-8 text from the site or the list made safe for a terminal or a pipe,
/// one line, reversibly: backslash, tab, CR and LF become "\\", "\t", "\r"
/// and "\n"; every other C0 control and DEL becomes "\x1b" style (two
/// lowercase hex digits); a C1 control (U+0080 to U+009F) becomes "\u0085"
/// style, naming the character rather than its bytes. A byte that is no part
/// of well-formed UTF-8 (a stray, truncated, overlong or surrogate sequence,
/// or one beyond U+10FFFF) becomes "\xHH", so the result is always
/// well-formed UTF-8 without a raw control. Everything else is kept as it is.
std::string EscapeControls(std::string_view utf8);
/// EscapeControls written onto the end of `out`.
void AppendEscapedControls(std::string &out, std::string_view utf8);

/// The text as one CSV field: always in double quotes, quotes doubled, and
/// escaped as EscapeControls does, so a field never holds a raw control (nor
/// a raw line break).
std::string QuotedCsvField(std::string_view utf8);

} // namespace vexmoor
