#include "platform/codepage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <iconv.h>

// Code page 936 goes through iconv in bulk: the text is handed over whole and
// only the places where iconv stops are handled here, one character each.
// UTF-8 and UTF-16 are converted by hand: iconv is strict about malformed
// UTF-8, and the lenient rules (one U+FFFD per maximal subpart) are simpler to
// get exactly right in a small decoder than around iconv's error reports.

namespace vexmoor {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;
constexpr char16_t kEuroSign = 0x20AC;
constexpr char kEuroByte = '\x80';
constexpr char kDefaultChar = '?';

const char *const kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor. Descriptors are not safe to share between threads,
// so each thread keeps its own pair (see Decoder/Encoder below).
class IconvDescriptor {
public:
  IconvDescriptor(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
  ~IconvDescriptor() {
    if (IsOpen())
      iconv_close(m_cd);
  }
  IconvDescriptor(const IconvDescriptor &) = delete;
  IconvDescriptor &operator=(const IconvDescriptor &) = delete;

  bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as it can; returns 0 when all input was taken, else the
  // errno that stopped it. The pointers and counts are advanced as by iconv.
  int Convert(char *&in, std::size_t &inLeft, char *&out, std::size_t &outLeft) {
    if (iconv(m_cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
      return 0;
    const int error = errno;
    // Back to the initial state, so nothing of a failed character is carried on.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    return error;
  }

  void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t m_cd;
};

IconvDescriptor &Cp936Decoder() {
  thread_local IconvDescriptor descriptor(kUtf16Name, "CP936");
  descriptor.Reset();
  return descriptor;
}

IconvDescriptor &Cp936Encoder() {
  thread_local IconvDescriptor descriptor("CP936", kUtf16Name);
  descriptor.Reset();
  return descriptor;
}

bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bytes that Cp936ToUtf16 turns into one UTF-16 unit at `pos`. iconv takes
// exactly these lengths for what it can decode, and the fallback below uses
// the same rule for what it cannot.
std::size_t Cp936CharLength(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (IsLeadByte(b) && pos + 1 < text.size() &&
      IsTrailByte(static_cast<unsigned char>(text[pos + 1])))
    return 2;
  return 1;
}

// The character at `pos` that iconv could not decode.
char16_t UndecodableCp936Char(std::string_view text, std::size_t pos) {
  // Our iconv maps 0x80 to the euro sign, as Windows does; not every one does.
  return text[pos] == kEuroByte ? kEuroSign : kReplacementChar;
}

void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string &out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

} // namespace

std::u16string Cp936ToUtf16(std::string_view text) {
  // Every character gives one unit and takes at least one byte.
  std::u16string out(text.size(), u'\0');
  std::size_t inPos = 0;
  std::size_t outPos = 0;
  IconvDescriptor *decoder = nullptr;
  while (inPos < text.size()) {
    // Runs of ASCII by hand: most of a reply is markup.
    while (inPos < text.size() && static_cast<unsigned char>(text[inPos]) < 0x80)
      out[outPos++] = static_cast<unsigned char>(text[inPos++]);
    if (inPos == text.size())
      break;
    if (decoder == nullptr)
      decoder = &Cp936Decoder();
    if (decoder->IsOpen()) {
      char *in = const_cast<char *>(text.data() + inPos);
      std::size_t inLeft = text.size() - inPos;
      char *outBytes = reinterpret_cast<char *>(out.data() + outPos);
      std::size_t outLeft = (out.size() - outPos) * sizeof(char16_t);
      decoder->Convert(in, inLeft, outBytes, outLeft);
      inPos = text.size() - inLeft;
      outPos = out.size() - outLeft / sizeof(char16_t);
      if (inPos == text.size())
        break;
    }
    // iconv stopped here (EILSEQ, or EINVAL for a cut lead byte at the end;
    // E2BIG cannot happen as there is a unit of room for every byte).
    out[outPos++] = UndecodableCp936Char(text, inPos);
    inPos += Cp936CharLength(text, inPos);
  }
  out.resize(outPos);
  return out;
}

std::size_t Cp936OffsetOfUnit(std::string_view text, std::size_t unitIndex) {
  std::size_t pos = 0;
  for (std::size_t unit = 0; unit < unitIndex && pos < text.size(); ++unit)
    pos += Cp936CharLength(text, pos);
  return pos;
}

std::string Utf16ToCp936(std::u16string_view text) {
  // At most two bytes per unit.
  std::string out(text.size() * 2, '\0');
  std::size_t inPos = 0;
  std::size_t outPos = 0;
  IconvDescriptor *encoder = nullptr;
  while (inPos < text.size()) {
    while (inPos < text.size() && text[inPos] < 0x80)
      out[outPos++] = static_cast<char>(text[inPos++]);
    if (inPos == text.size())
      break;
    if (encoder == nullptr)
      encoder = &Cp936Encoder();
    if (encoder->IsOpen()) {
      char *in = reinterpret_cast<char *>(const_cast<char16_t *>(text.data() + inPos));
      std::size_t inLeft = (text.size() - inPos) * sizeof(char16_t);
      char *outBytes = out.data() + outPos;
      std::size_t outLeft = out.size() - outPos;
      encoder->Convert(in, inLeft, outBytes, outLeft);
      inPos = text.size() - inLeft / sizeof(char16_t);
      outPos = out.size() - outLeft;
      if (inPos == text.size())
        break;
    }
    // iconv stopped at a unit it cannot encode: no such character in the code
    // page (EILSEQ), a surrogate (EILSEQ), or a high surrogate at the end (EINVAL).
    const char16_t unit = text[inPos];
    if (unit == kEuroSign) {
      out[outPos++] = kEuroByte;
      ++inPos;
    } else if (IsHighSurrogate(unit) && inPos + 1 < text.size() &&
               IsLowSurrogate(text[inPos + 1])) {
      // One character beyond the BMP: one default character, not two.
      out[outPos++] = kDefaultChar;
      inPos += 2;
    } else {
      out[outPos++] = kDefaultChar;
      ++inPos;
    }
  }
  out.resize(outPos);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char lead = byteAt(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte, by the table of
    // well-formed sequences; later bytes are always 0x80-0xBF.
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        secondLow = 0xA0; // no overlong forms
      else if (lead == 0xED)
        secondHigh = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        secondLow = 0x90;
      else if (lead == 0xF4)
        secondHigh = 0x8F; // nothing above U+10FFFF
    } else {
      // A continuation byte without a lead, C0/C1 (always overlong), F5-FF.
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    char32_t c = lead & (0xFF >> (length + 1));
    std::size_t taken = 1;
    while (taken < length && i + taken < n) {
      const unsigned char b = byteAt(i + taken);
      const unsigned char low = taken == 1 ? secondLow : 0x80;
      const unsigned char high = taken == 1 ? secondHigh : 0xBF;
      if (b < low || b > high)
        break;
      c = (c << 6) | (b & 0x3F);
      ++taken;
    }
    if (taken == length)
      AppendUtf16(out, c);
    else
      out.push_back(kReplacementChar); // the maximal subpart; go on at the byte that broke it
    i += taken;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacementChar);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string Utf8ToCp936(std::string_view bytes) { return Utf16ToCp936(Utf8ToUtf16(bytes)); }

std::string Cp936ToUtf8(std::string_view text) {
  // ASCII reads the same in both: an AV number, a round's every row.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  return Utf16ToUtf8(Cp936ToUtf16(text));
}

} // namespace vexmoor
