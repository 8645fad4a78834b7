/*
 * Turns typed or pasted text into a video reference and converts between AV numbers and BV ids.
 * ParseVideoText tries the narrowest reading first: a number, an id, a whole address, and last a
 * search for an address inside longer text. That search hands each candidate to ParseAddress, so
 * it meets the same host and path checks as an address given alone. Nothing is kept between calls.
 */
#include "video/video_id.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vexmoor {

namespace {

constexpr std::string_view kAlphabet = "FcwAPNKTMug3GV5Lj7EJnHpWsx4tb8haYeviqBz6rkCy12mUSDQX9RdoZf";
constexpr std::uint64_t kXor = 23442827791579ULL;
constexpr std::uint64_t kLimit = 1ULL << 51; // AV numbers stay below this
constexpr std::uint64_t kMask = kLimit - 1;
constexpr std::size_t kBvLength = 12;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must be given in lower case, since only `text` is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != prefix[i])
      return false;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading zeros allowed; nullopt when empty, not all digits, 0, or too large.
std::optional<std::uint64_t> AvNumber(std::string_view digits) {
  if (digits.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c))
      return std::nullopt;
    // `value` is below 2^51 before this step, so the product stays below 2^55 and cannot overflow;
    // the limit is tested after each digit to keep that true.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value >= kLimit)
      return std::nullopt;
  }
  if (value == 0)
    return std::nullopt;
  return value;
}

// "av123", "AV123" or a BV id, exactly.
std::optional<std::uint64_t> AvOfId(std::string_view id) {
  if (StartsWithNoCase(id, "av"))
    return AvNumber(id.substr(2));
  return BvToAv(id);
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos)
    return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

// The path segment after the host up to '/', '?', '#' or the end.
std::string_view FirstSegment(std::string_view path) {
  return path.substr(0, path.find_first_of("/?#"));
}

VideoReference Av(std::optional<std::uint64_t> av) {
  VideoReference reference;
  if (av) {
    reference.kind = VideoReference::Kind::kAv;
    reference.av = *av;
  }
  return reference;
}

} // namespace

std::optional<std::uint64_t> BvToAv(std::string_view bv) {
  // Only the "BV" prefix ignores case; the other characters are case-sensitive because the
  // alphabet uses both cases as different digits.
  if (bv.size() != kBvLength || !StartsWithNoCase(bv, "bv") || bv[2] != '1')
    return std::nullopt;
  std::array<char, kBvLength> chars{};
  for (std::size_t i = 0; i < kBvLength; ++i)
    chars[i] = bv[i];
  // Undoes the swaps that AvToBv makes last. The two pairs share no position, so their order does
  // not matter.
  std::swap(chars[3], chars[9]);
  std::swap(chars[4], chars[7]);
  std::uint64_t value = 0;
  for (std::size_t i = 3; i < kBvLength; ++i) {
    const std::size_t digit = kAlphabet.find(chars[i]);
    if (digit == std::string_view::npos)
      return std::nullopt;
    value = value * kAlphabet.size() + digit; // 58^9 < 2^53: no overflow
  }
  // The mask drops bit 51, which AvToBv sets, and the second XOR with the same constant cancels
  // the first. kXor is below 2^51, so the result is too.
  const std::uint64_t av = (value & kMask) ^ kXor;
  if (av == 0)
    return std::nullopt;
  return av;
}

std::string AvToBv(std::uint64_t av) {
  if (av == 0 || av >= kLimit)
    return {};
  std::string bv = "BV1000000000";
  // Bit 51 keeps the value between 58^8 and 58^9, so the loop fills exactly nine positions and no
  // placeholder '0' survives. For 170001 the value is 2275242641642698; its first remainders are
  // 42 ('C') and 6 ('K'), and after the swaps the id is BV17x411w7KC.
  std::uint64_t value = (kLimit | av) ^ kXor;
  for (std::size_t i = kBvLength - 1; value > 0 && i >= 3; --i) {
    bv[i] = kAlphabet[value % kAlphabet.size()];
    value /= kAlphabet.size();
  }
  std::swap(bv[3], bv[9]);
  std::swap(bv[4], bv[7]);
  return bv;
}

namespace {

bool IsShortHost(const std::string &host) { return host == "b23.tv" || host == "bili2233.cn"; }

// An address alone: scheme optional, then a short or a video address.
VideoReference ParseAddress(std::string_view rest) {
  if (StartsWithNoCase(rest, "https://"))
    rest.remove_prefix(8);
  else if (StartsWithNoCase(rest, "http://"))
    rest.remove_prefix(7);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return {};
  std::string host(rest.substr(0, slash));
  for (char &c : host)
    c = Lower(c);
  std::string_view path = rest.substr(slash + 1);

  if (IsShortHost(host)) {
    const std::string_view code = FirstSegment(path);
    if (code.empty() || code.size() > 32)
      return {};
    // With this check `shortCode` holds 1 to 32 ASCII letters or digits, so nothing in it needs
    // escaping in an address.
    for (char c : code)
      if (!IsDigit(c) && !((Lower(c) >= 'a' && Lower(c) <= 'z')))
        return {};
    // A short address that holds the id itself needs no question to the site.
    if (StartsWithNoCase(code, "bv") && code.size() == kBvLength)
      return Av(BvToAv(code));
    // A 12-character code starting with "bv" never gets here: if it does not convert, the result
    // is kNone, not a short link.
    VideoReference reference;
    reference.kind = VideoReference::Kind::kShortLink;
    reference.shortCode = code;
    return reference;
  }
  if (host != "www.bilibili.com" && host != "bilibili.com" && host != "m.bilibili.com")
    return {};
  constexpr std::string_view kVideo = "video/";
  if (path.substr(0, kVideo.size()) != kVideo)
    return {};
  return Av(AvOfId(FirstSegment(path.substr(kVideo.size()))));
}

// Bytes outside ASCII end an address, so Chinese text written directly after a link is not taken
// into it.
bool InAddress(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f &&
         std::string_view("\"'<>()[]{}|\\^`").find(c) == std::string_view::npos;
}

// The first address of a video anywhere in a text, such as the site's share
// text "【title-哔哩哔哩】 https://b23.tv/xxxx".
VideoReference FindAddress(std::string_view text) {
  // Lower changes single ASCII bytes and no lengths, so positions found in `lower` are valid in
  // `text` as well.
  std::string lower(text);
  for (char &c : lower)
    c = Lower(c);
  constexpr std::string_view kNeedles[] = {"b23.tv/", "bili2233.cn/", "bilibili.com/video/"};
  std::size_t from = 0;
  while (from < lower.size()) {
    std::size_t at = std::string::npos;
    // npos is the largest size_t, so a needle that is absent never wins and the earliest match
    // remains.
    for (std::string_view needle : kNeedles)
      at = std::min(at, lower.find(needle, from));
    if (at == std::string::npos)
      return {};
    // Back over the rest of the host ("www.", "m.") and a scheme; an address
    // that only holds the site's name in its path is no address of the site.
    const auto inHost = [](char c) {
      return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'z') || c == '.' || c == '-';
    };
    std::size_t start = at;
    while (start > 0 && inHost(text[start - 1]))
      --start;
    if (start >= 3 && text.substr(start - 3, 3) == "://") {
      start -= 3;
      while (start > 0 && Lower(text[start - 1]) >= 'a' && Lower(text[start - 1]) <= 'z')
        --start;
    }
    std::size_t end = at;
    while (end < text.size() && InAddress(text[end]))
      ++end;
    // "x/b23.tv/abc" is glued by its '/' and skipped, while the exception for ':' lets
    // "link:b23.tv/abc" through.
    const bool glued = start > 0 && InAddress(text[start - 1]) && text[start - 1] != ':';
    if (!glued)
      if (VideoReference found = ParseAddress(text.substr(start, end - start));
          found.kind != VideoReference::Kind::kNone)
        return found;
    // Moves on by one character, so a rejected candidate does not hide a later address.
    from = at + 1;
  }
  return {};
}

} // namespace

VideoReference ParseVideoText(std::string_view text) {
  text = Trim(text);
  // A leading digit settles the matter: "123abc" gives kNone and is not searched for an address.
  if (!text.empty() && IsDigit(text.front()))
    return Av(AvNumber(text));
  if (StartsWithNoCase(text, "av") || StartsWithNoCase(text, "bv"))
    if (VideoReference id = Av(AvOfId(text)); id.kind != VideoReference::Kind::kNone)
      return id;
  if (VideoReference address = ParseAddress(text); address.kind != VideoReference::Kind::kNone)
    return address;
  return FindAddress(text);
}

} // namespace vexmoor
