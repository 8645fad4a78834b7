#pragma once

// The anonymous device ids the site hands out (buvid3, buvid4, b_nut), as
// cookies, and the file that keeps them between runs. Their values are never
// printed or logged.

#include "platform/http_client.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// "<web api>/x/frontend/finger/spi": where the device ids are asked.
std::string BuildDeviceIdUrl(std::string_view webApi);

struct DeviceIds {
  std::string buvid3; ///< data.b_3
  std::string buvid4; ///< data.b_4
};

/// The longest device id or b_nut value kept: a cookie's name, value and
/// attributes fit in the 4 096 bytes a client must keep of one.
inline constexpr std::size_t kMaxCookieValueBytes = 4000;

/// The ids of a reply of code 0 with data.b_3 and data.b_4; nullopt for any
/// other reply, or when a value holds a byte a cookie line cannot carry
/// (space, tab, ';', a control or a non-ASCII byte) or is longer than
/// kMaxCookieValueBytes.
std::optional<DeviceIds> ParseDeviceIds(const HttpReply &reply);

/// The b_nut value from the Set-Cookie headers of the page host's answer;
/// nullopt when none carries a usable one.
std::optional<std::string> ParseBNut(const HttpReply &reply);

/// The cookie domain for a configured host ("api.bilibili.com",
/// "127.0.0.1:8080", "https://api.bilibili.com"): a name of three labels or
/// more loses its first (".bilibili.com", so that the API and page hosts share
/// it), one of two labels gets a leading dot, and an IPv4 address or a single
/// label ("localhost") stays exact, since a cookie of an address belongs to
/// that address alone. The port never counts for cookies.
std::string CookieDomain(std::string_view host);

/// Netscape cookie lines, path "/", one per domain of `hosts` (duplicates
/// once) and per cookie: buvid3, buvid4, then b_nut when given. A dotted
/// domain matches its subdomains; an exact one only itself.
std::vector<std::string> DeviceCookieLines(const DeviceIds &ids,
                                           const std::optional<std::string> &bNut,
                                           std::span<const std::string> hosts,
                                           std::int64_t expiresAt);

/// Device cookies as kept: Netscape lines and when the ids were obtained.
struct DeviceCookies {
  std::vector<std::string> lines;
  std::int64_t obtainedAt = 0; ///< UTC seconds; 0 when unknown (counts as old)
};

/// The ids are asked again only after a refusal, when they are over an hour
/// old and none were asked for in the last hour. Times in UTC seconds;
/// `lastAskedAt` is empty when none were asked in this run.
bool ShouldRenewDeviceIds(bool refused, std::int64_t obtainedAt,
                          std::optional<std::int64_t> lastAskedAt, std::int64_t now);

inline constexpr const char *kDeviceCookieFileName = "vexmoor-cookies.txt";

/// The device cookies in vexmoor-cookies.txt beside the watch list, in
/// Netscape format (which libcurl's cookie engine reads), private to the user.
class DeviceIdStore {
public:
  /// The file in `directory` (the watch list's).
  explicit DeviceIdStore(std::string directory);

  const std::string &path() const { return m_path; }

  /// The stored cookie lines; nullopt when the file is missing, unreadable,
  /// no regular file of at most 64 KiB, another user's or writable by others
  /// (each but the first told in one line on standard error), or holds no
  /// cookie line.
  std::optional<DeviceCookies> Load() const;

  /// Replaces the file atomically (ReplacePrivateFile: mode 0600). On failure
  /// the old file stays whole and false is returned with a reason in `error`
  /// that never holds a value.
  bool Save(const DeviceCookies &cookies, std::string *error = nullptr) const;

private:
  std::string m_path;
};

} // namespace vexmoor
