/*
 * Turns the site's replies into Netscape cookie lines and keeps those lines in a private file.
 * ParseDeviceIds and ParseBNut take the values out of HTTP replies, DeviceCookieLines repeats them
 * for the domains that CookieDomain derives from the hosts, and DeviceIdStore writes the lines and
 * reads them back. Values are screened while parsing, because DeviceCookieLines joins them with
 * tabs unchecked. ShouldRenewDeviceIds decides from times alone, one of them the obtainedAt that
 * the store keeps beside the lines.
 */
#include "video/device_id.h"

#include "platform/files.h"
#include "platform/terminal_text.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vexmoor {

namespace {

constexpr std::int64_t kHour = 3600;
// Begins with '#', so cookie readers pass it over as a comment. Save and Load share this constant:
// if it changes, the time in an existing file is no longer found and its ids count as old.
constexpr std::string_view kObtainedMark = "# vexmoor-obtained: ";

// A value that keeps a Netscape line (tab-separated) and a Cookie header
// whole, and fits in a cookie a client keeps.
bool IsCookieSafe(std::string_view value) {
  return !value.empty() && value.size() <= kMaxCookieValueBytes &&
         std::all_of(value.begin(), value.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte > 0x20 && byte < 0x7F && c != ';' && c != ',' && c != '"' && c != '\\';
         });
}

// Folds ASCII letters only, whatever the locale. The four-iterator std::equal also returns false
// for different lengths, so a prefix never matches.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IsIpv4(std::string_view host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// A Netscape cookie line: seven tab-separated fields ("#HttpOnly_" may lead).
bool IsCookieLine(std::string_view line) {
  // rfind with position 0 is a starts-with test. It keeps "#HttpOnly_" lines, which are real
  // cookies, while other '#' lines are comments.
  if (line.empty() || (line.front() == '#' && line.rfind("#HttpOnly_", 0) != 0))
    return false;
  // Seven fields have six tabs between them; the fields themselves may be empty.
  return std::count(line.begin(), line.end(), '\t') == 6;
}

} // namespace

std::string BuildDeviceIdUrl(std::string_view webApi) {
  return std::string(webApi) + "/x/frontend/finger/spi";
}

std::optional<DeviceIds> ParseDeviceIds(const HttpReply &reply) {
  if (!reply.Ok() || reply.status != 200)
    return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  std::int64_t code = -1;
  std::string_view b3, b4;
  if (parser.parse(reply.body.data(), reply.body.size()).get(root) != simdjson::SUCCESS ||
      root["code"].get_int64().get(code) != simdjson::SUCCESS || code != 0 ||
      root["data"]["b_3"].get_string().get(b3) != simdjson::SUCCESS ||
      root["data"]["b_4"].get_string().get(b4) != simdjson::SUCCESS || !IsCookieSafe(b3) ||
      !IsCookieSafe(b4))
    return std::nullopt;
  // The views point into memory the parser owns, which goes when this function returns, so the
  // values are copied here.
  return DeviceIds{std::string(b3), std::string(b4)};
}

// The first usable value wins; an unusable one is passed over and the search goes on. "b_nut=170;
// path=/" gives "170". Header names compare without case, the cookie's name exactly.
std::optional<std::string> ParseBNut(const HttpReply &reply) {
  for (const auto &[name, value] : reply.headers) {
    if (!EqualsIgnoringCase(name, "Set-Cookie"))
      continue;
    std::string_view pair = Trim(std::string_view(value).substr(0, value.find(';')));
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || Trim(pair.substr(0, eq)) != "b_nut")
      continue;
    std::string_view nut = Trim(pair.substr(eq + 1));
    if (IsCookieSafe(nut))
      return std::string(nut);
  }
  return std::nullopt;
}

std::string CookieDomain(std::string_view host) {
  if (std::size_t scheme = host.find("://"); scheme != std::string_view::npos)
    host.remove_prefix(scheme + 3);
  host = host.substr(0, host.find('/'));
  host = host.substr(0, host.find(':'));
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  const auto dots = std::count(lower.begin(), lower.end(), '.');
  if (IsIpv4(lower) || dots == 0)
    return lower;
  if (dots == 1)
    return "." + lower;
  // Cuts at the first dot and keeps it, so the result has the leading dot that DeviceCookieLines
  // looks for.
  return lower.substr(lower.find('.'));
}

std::vector<std::string> DeviceCookieLines(const DeviceIds &ids,
                                           const std::optional<std::string> &bNut,
                                           std::span<const std::string> hosts,
                                           std::int64_t expiresAt) {
  std::vector<std::string> domains;
  for (const std::string &host : hosts) {
    std::string domain = CookieDomain(host);
    if (!domain.empty() && std::find(domains.begin(), domains.end(), domain) == domains.end())
      domains.push_back(std::move(domain));
  }
  std::vector<std::pair<const char *, std::string>> cookies = {{"buvid3", ids.buvid3},
                                                               {"buvid4", ids.buvid4}};
  if (bNut)
    cookies.emplace_back("b_nut", *bNut);
  std::vector<std::string> lines;
  for (const std::string &domain : domains) {
    // This field has to agree with the leading dot: TRUE shares the cookie with subdomains, FALSE
    // ties it to the exact host.
    const char *subdomains = domain.front() == '.' ? "TRUE" : "FALSE";
    for (const auto &[name, value] : cookies)
      lines.push_back(domain + "\t" + subdomains + "\t/\tFALSE\t" + std::to_string(expiresAt) +
                      "\t" + name + "\t" + value);
  }
  return lines;
}

bool ShouldRenewDeviceIds(bool refused, std::int64_t obtainedAt,
                          std::optional<std::int64_t> lastAskedAt, std::int64_t now) {
  // Both waits must be over. With ids obtained at 10000, a refusal at 13599 is too early and one
  // at 13600 is not. The second wait holds back repeated asking when the ids in hand are already
  // old.
  return refused && now - obtainedAt >= kHour && (!lastAskedAt || now - *lastAskedAt >= kHour);
}

DeviceIdStore::DeviceIdStore(std::string directory)
    : m_path(std::move(directory) + "/" + kDeviceCookieFileName) {}

std::optional<DeviceCookies> DeviceIdStore::Load() const {
  const FileRead read = ReadSmallFile(m_path);
  if (read.fault) {
    std::fprintf(stderr, "vexmoor: %s; the device ids are asked again\n",
                 FileFaultText(read.fault).c_str());
    return std::nullopt;
  }
  if (!read.exists)
    return std::nullopt;
  // Cookies another user planted would go to the site as ours.
  if (const std::string why = UntrustedReason(read); !why.empty()) {
    std::fprintf(stderr, "vexmoor: %s %s; it is ignored and the device ids are asked again\n",
                 EscapeControls(m_path).c_str(), why.c_str());
    return std::nullopt;
  }
  const std::string &text = read.bytes;
  DeviceCookies cookies;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without '\n' takes all that remains, which ends the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.rfind(kObtainedMark, 0) == 0) {
      std::string_view digits = line.substr(kObtainedMark.size());
      std::int64_t value = 0;
      auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The whole rest of the line must be a number of 0 or more. Otherwise obtainedAt keeps its
      // value, 0 if no earlier mark was read, and the ids count as old.
      if (fault == std::errc() && end == digits.data() + digits.size() && value >= 0)
        cookies.obtainedAt = value;
    } else if (IsCookieLine(line)) {
      cookies.lines.emplace_back(line);
    }
  }
  // A time without cookies is of no use, so it counts as nothing stored.
  if (cookies.lines.empty())
    return std::nullopt;
  return cookies;
}

bool DeviceIdStore::Save(const DeviceCookies &cookies, std::string *error) const {
  std::string text = "# Netscape HTTP Cookie File\n"
                     "# Vexmoor's device ids for the site. Private to you: do not share.\n";
  text += std::string(kObtainedMark) + std::to_string(cookies.obtainedAt) + "\n";
  // Applies the same test as Load, so what is written can be read back. A line holding '\n' would
  // become two in the file; such lines are left out without failing the save.
  for (const std::string &line : cookies.lines)
    if (IsCookieLine(line) && line.find('\n') == std::string::npos)
      text += line + "\n";
  // The temporary takes the form RemoveStaleTemporaries knows, so that one
  // a killed save left is cleaned with the list's.
  const FileFault fault = ReplacePrivateFile(m_path, text);
  if (fault && error != nullptr)
    *error = FileFaultText(fault);
  return !fault;
}

} // namespace vexmoor
