/*
 * Finds an uploader's number in text typed by a person. ParseUploaderText tries the "uid:" and
 * "mid:" forms first and then searches for a space address; both ways end in Digits, which does
 * the range check. Zero means "none" throughout, so it can never be a valid result.
 */
#include "video/uploader_id.h"

#include <array>
#include <cctype>
#include <limits>

namespace vexmoor {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// `prefix` must be in lower case: only the characters of `text` are lowered.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
      return false;
  return true;
}

// The leading digits of `text` as a MID; 0 when there are none or too many.
// `whole`: nothing may follow them.
std::uint64_t Digits(std::string_view text, bool whole) {
  std::uint64_t value = 0;
  std::size_t n = 0;
  for (; n < text.size() && text[n] >= '0' && text[n] <= '9'; ++n) {
    // Nineteen digits give at most 9999999999999999999, which fits in 64 unsigned bits, so the sum
    // cannot wrap; a twentieth digit ends the attempt. Leading zeros count as digits. The signed
    // limit is checked after the loop.
    if (n == 19)
      return 0;
    value = value * 10 + std::uint64_t(text[n] - '0');
  }
  if (n == 0 || value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return 0;
  if (n < text.size()) {
    const char after = text[n];
    // A space address's number ends the path's first part.
    if (whole || !(after == '/' || after == '?' || after == '#' || after == '&' ||
                   std::isspace(static_cast<unsigned char>(after))))
      return 0;
  }
  return value;
}

// The host before `at` is the named one, not a longer name ending in it.
bool HostStartsAt(std::string_view text, std::size_t at) {
  if (at == 0)
    return true;
  const char before = text[at - 1];
  // A letter, digit, dot or hyphen before the host means a longer name. Bytes from 0x80 up are
  // accepted, so an address may follow Chinese text without a space.
  return before == '/' || std::isspace(static_cast<unsigned char>(before)) ||
         static_cast<unsigned char>(before) >= 0x80;
}

} // namespace

std::uint64_t ParseUploaderText(std::string_view utf8) {
  const std::string_view text = Trimmed(utf8);
  // A matching prefix decides the outcome: "UID : 42" gives 42, while "uid 42" gives 0 without a
  // search for an address.
  for (std::string_view prefix : {"uid", "mid"}) {
    if (!StartsWithNoCase(text, prefix))
      continue;
    std::string_view rest = Trimmed(text.substr(prefix.size()));
    if (rest.empty() || rest.front() != ':')
      return 0;
    return Digits(Trimmed(rest.substr(1)), true);
  }
  // Lowering byte by byte keeps the length, so a position found in `lower` is valid in `text` too.
  std::string lower(text);
  for (char &c : lower)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  constexpr std::array<std::string_view, 2> kSpaces = {"space.bilibili.com/",
                                                       "m.bilibili.com/space/"};
  for (std::string_view space : kSpaces) {
    for (std::size_t at = lower.find(space); at != std::string::npos;
         at = lower.find(space, at + 1)) {
      if (!HostStartsAt(lower, at))
        continue;
      // An address without a usable number does not end the search; a later one in the same text
      // may still give the result.
      if (const std::uint64_t mid = Digits(std::string_view(text).substr(at + space.size()), false))
        return mid;
    }
  }
  return 0;
}

std::string UploaderSpaceUrl(std::uint64_t mid) {
  return "https://space.bilibili.com/" + std::to_string(mid);
}

} // namespace vexmoor
