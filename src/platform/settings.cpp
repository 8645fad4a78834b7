/*
 * Checks the form of setting values and reads settings text into key and value pairs, keeping no
 * state between calls. The host check is the core: the base address check strips the scheme and
 * one slash and hands it the rest, and it chooses between the IPv4 and the name rules by the last
 * label. The line reader only splits and trims; it keeps repeated keys and checks no values, so
 * that is left to whoever takes the pairs. The word parsers answer nullopt to an unknown word,
 * which keeps a bad value apart from a real choice.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vexmoor {

namespace {

// Plain comparisons, so the locale has no say and a negative char is simply no digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAllDigits(std::string_view s) {
  // Empty is not a number: this is what refuses "host:" for its port and "1..2.3" for its second
  // piece.
  if (s.empty())
    return false;
  for (char c : s)
    if (!IsDigit(c))
      return false;
  return true;
}

// Decimal without sign, at most `maxDigits` digits, within [low, high].
bool IsNumberIn(std::string_view s, size_t maxDigits, unsigned low, unsigned high) {
  // The length is checked before the sum below, so value cannot overflow: five digits reach 99999
  // at most. Leading zeros pass, so port "00080" counts as 80.
  if (!IsAllDigits(s) || s.size() > maxDigits)
    return false;
  unsigned value = 0;
  for (char c : s)
    value = value * 10 + static_cast<unsigned>(c - '0');
  return value >= low && value <= high;
}

bool IsIpv4(std::string_view s) {
  for (int part = 0; part < 4; ++part) {
    size_t dot = s.find('.');
    std::string_view piece = s.substr(0, dot);
    // No leading zeros: "010" would be read as octal by some resolvers.
    if (!IsNumberIn(piece, 3, 0, 255) || (piece.size() > 1 && piece[0] == '0'))
      return false;
    // The fourth piece must end the text; "1.2.3.4.5" still has a dot here and fails.
    if (part == 3)
      return dot == std::string_view::npos;
    if (dot == std::string_view::npos)
      return false;
    s.remove_prefix(dot + 1);
  }
  return false;
}

bool IsHostName(std::string_view s) {
  if (s.empty() || s.size() > 253)
    return false;
  std::string_view lastLabel;
  while (true) {
    size_t dot = s.find('.');
    std::string_view label = s.substr(0, dot);
    // The empty test comes first because front() and back() need a character. It also refuses a
    // dot at the end, which leaves an empty last label.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      bool ok = IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok)
        return false;
    }
    lastLabel = label;
    if (dot == std::string_view::npos)
      break;
    s.remove_prefix(dot + 1);
  }
  return !IsAllDigits(lastLabel);
}

} // namespace

bool IsValidHostWithPort(const std::string &value) {
  std::string_view host = value;
  // The first colon splits, so "::1" fails: what follows it, ":1", is not a number.
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!IsNumberIn(host.substr(colon + 1), 5, 1, 65535))
      return false;
    host = host.substr(0, colon);
  }
  // Without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole host is the last label:
  // "localhost" goes to IsHostName, "123" to IsIpv4, which refuses it for want of dots.
  return IsAllDigits(host.substr(host.rfind('.') + 1)) ? IsIpv4(host) : IsHostName(host);
}

bool IsValidBaseAddress(const std::string &value) {
  std::string_view rest = value;
  if (rest.substr(0, 7) == "http://")
    rest.remove_prefix(7);
  else if (rest.substr(0, 8) == "https://")
    rest.remove_prefix(8);
  else
    return false;
  if (!rest.empty() && rest.back() == '/')
    rest.remove_suffix(1);
  return IsValidHostWithPort(std::string(rest));
}

bool IsValidTicketKey(const std::string &value) {
  if (value.empty() || value.size() > 64)
    return false;
  for (char c : value)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
      return false;
  return true;
}

bool IsValidAppKey(const std::string &value) {
  if (value.size() != 16)
    return false;
  for (char c : value)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f'))
      return false;
  return true;
}

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  // CR is dropped only at the end, where a CR LF line cut at its LF leaves it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string Lowered(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> ParseSettingLines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // With no LF left, the line was all the rest, and the empty view ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[')
      continue;
    // The first '=' splits, so "a=b=c" gives "a" and "b=c". "a=" is kept with an empty value,
    // while "=b" is dropped for its empty key.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = Trimmed(line.substr(0, equals));
    if (!key.empty())
      lines.emplace_back(std::string(key), std::string(Trimmed(line.substr(equals + 1))));
  }
  return lines;
}

std::optional<bool> ParseOnOff(std::string_view value) {
  const std::string word = Lowered(value);
  if (word == "1" || word == "on" || word == "yes" || word == "true")
    return true;
  if (word == "0" || word == "off" || word == "no" || word == "false")
    return false;
  return std::nullopt;
}

std::optional<PaletteSetting> ParsePalette(std::string_view value) {
  const std::string word = Lowered(value);
  if (word == "system")
    return PaletteSetting::kSystem;
  if (word == "light")
    return PaletteSetting::kLight;
  if (word == "dark")
    return PaletteSetting::kDark;
  return std::nullopt;
}

const char *PaletteName(PaletteSetting palette) {
  // There is no default label, so a compiler can warn about an enumerator not handled here; a
  // value outside the enum gives "system".
  switch (palette) {
  case PaletteSetting::kLight:
    return "light";
  case PaletteSetting::kDark:
    return "dark";
  case PaletteSetting::kSystem:
    break;
  }
  return "system";
}

} // namespace vexmoor
