#include "platform/settings.h"

#include "platform/terminal_text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vexmoor {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAllDigits(std::string_view s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (!IsDigit(c))
      return false;
  return true;
}

// Decimal without sign, at most `maxDigits` digits, within [low, high].
bool IsNumberIn(std::string_view s, size_t maxDigits, unsigned low, unsigned high) {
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

std::optional<std::string> Environment(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

std::string HostSetting(const char *name, const char *fallback) {
  std::optional<std::string> value = Environment(name);
  if (!value)
    return fallback;
  if (IsValidHostWithPort(*value))
    return *value;
  std::fprintf(stderr,
               "vexmoor: %s=\"%s\" is not a host name or IPv4 address with an optional port; "
               "using %s\n",
               name, PrintableAscii(*value).c_str(), fallback);
  return fallback;
}

std::string BaseAddressSetting(const char *name, const char *fallback) {
  std::string value = Environment(name).value_or(fallback);
  if (!IsValidBaseAddress(value)) {
    std::fprintf(stderr,
                 "vexmoor: %s=\"%s\" is not http:// or https:// with a host and an optional "
                 "port; using %s\n",
                 name, PrintableAscii(value).c_str(), fallback);
    value = fallback;
  }
  if (!value.empty() && value.back() == '/')
    value.pop_back();
  return value;
}

QueryInterface InterfaceSetting() {
  std::optional<std::string> value = Environment("VEXMOOR_INTERFACE");
  if (!value || *value == "web")
    return QueryInterface::kWeb;
  if (*value == "xml")
    return QueryInterface::kXml;
  std::fprintf(stderr, "vexmoor: VEXMOOR_INTERFACE=\"%s\" is neither web nor xml; using web\n",
               PrintableAscii(*value).c_str());
  return QueryInterface::kWeb;
}

Settings Load() {
  Settings settings;
  settings.apiHost = HostSetting("VEXMOOR_API_HOST", VEXMOOR_DEFAULT_API_HOST);
  settings.pageHost = HostSetting("VEXMOOR_PAGE_HOST", VEXMOOR_DEFAULT_PAGE_HOST);
  settings.queryInterface = InterfaceSetting();
  settings.webApi = BaseAddressSetting("VEXMOOR_WEB_API", VEXMOOR_DEFAULT_WEB_API);
  settings.shortLinkBase =
      BaseAddressSetting("VEXMOOR_SHORT_LINK_BASE", VEXMOOR_DEFAULT_SHORT_LINK_BASE);
  settings.appKey = VEXMOOR_DEFAULT_APP_KEY;
  if (std::optional<std::string> key = Environment("VEXMOOR_APP_KEY")) {
    if (IsValidAppKey(*key)) {
      settings.appKey = *key;
    } else {
      // The key is a secret of sorts: its value is never printed.
      std::fputs("vexmoor: VEXMOOR_APP_KEY is not 16 lowercase hexadecimal digits; "
                 "using the built-in key\n",
                 stderr);
    }
  }
  return settings;
}

std::optional<Settings> &Stored() {
  static std::optional<Settings> settings;
  return settings;
}

} // namespace

bool IsValidHostWithPort(const std::string &value) {
  std::string_view host = value;
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!IsNumberIn(host.substr(colon + 1), 5, 1, 65535))
      return false;
    host = host.substr(0, colon);
  }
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

bool IsValidAppKey(const std::string &value) {
  if (value.size() != 16)
    return false;
  for (char c : value)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f'))
      return false;
  return true;
}

const Settings &CurrentSettings() {
  if (!Stored())
    Stored() = Load();
  return *Stored();
}

void ReloadSettings() { Stored() = Load(); }

} // namespace vexmoor
