/*
 * Builds the SiteSettings value from build-time defaults and environment variables. Each variable
 * goes through a check; a rejected one costs a line on standard error and leaves a usable
 * fallback, so FromEnvironment always returns a complete value. CurrentSettings caches the first
 * result for the process, and ReloadSettings replaces it.
 */
#include "video/site_settings.h"

#include "history/pg_db.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/terminal_text.h"
#include "video/pacing.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vexmoor {

namespace {

// Returns a copy because the pointer from getenv may be invalidated by a later change to the
// environment.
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

std::string WithoutSlash(std::string value) {
  if (!value.empty() && value.back() == '/')
    value.pop_back();
  return value;
}

// The check sees the value before its slash is removed. An unset variable sends the fallback
// through the same check and the same trimming, so every result has one form.
std::string BaseAddressSetting(const char *name, const char *fallback) {
  std::string value = Environment(name).value_or(fallback);
  if (!IsValidBaseAddress(value)) {
    std::fprintf(stderr,
                 "vexmoor: %s=\"%s\" is not http:// or https:// with a host and an optional "
                 "port; using %s\n",
                 name, PrintableAscii(value).c_str(), fallback);
    value = fallback;
  }
  return WithoutSlash(std::move(value));
}

// The comparison is exact: "XML" in capitals is reported and gives web.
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

// A function-local static is built on first use, so the settings can be asked for during the start
// of other static objects. It stays empty until CurrentSettings or ReloadSettings fills it.
std::optional<SiteSettings> &Stored() {
  static std::optional<SiteSettings> settings;
  return settings;
}

} // namespace

namespace {

// The file holds a login: it is only taken when it is a small regular file
// of the user's own that no one else may change (a FIFO or a device would
// hold every query, others' cookies would go to the site as the user's), and
// its owner is told once when others may read it. Its values are never read
// here.
std::string LoginCookiesSetting() {
  std::optional<std::string> path = Environment("VEXMOOR_COOKIES");
  if (!path)
    return {};
  return CheckedLoginCookies(*path, "VEXMOOR_COOKIES=\"" + PrintableAscii(*path) + "\"");
}

} // namespace

// The checks go from fatal to mild: a file that is missing or unreadable, then one that
// UntrustedReason objects to, both give an empty path and so no login. What is returned is the
// path and not the contents; SiteGuest hands it to the HTTP client before its first request.
std::string CheckedLoginCookies(const std::string &path, const std::string &named) {
  const FileRead read = ReadSmallFile(path);
  if (!read.exists || read.fault) {
    std::fprintf(stderr, "vexmoor: %s cannot be read (%s); asking without a login\n", named.c_str(),
                 read.fault ? FileFaultText(read.fault).c_str() : "no such file");
    return {};
  }
  if (const std::string why = UntrustedReason(read); !why.empty()) {
    std::fprintf(stderr, "vexmoor: %s %s; asking without a login\n", named.c_str(), why.c_str());
    return {};
  }
  // Only a warning, the path is still returned. The mask covers all group and other bits, so mode
  // 0640 prints the line and 0600 does not.
  if ((read.mode & (S_IRWXG | S_IRWXO)) != 0)
    std::fprintf(stderr, "vexmoor: %s can be read by others and holds a login; chmod 600 it\n",
                 named.c_str());
  return path;
}

// Reads no environment. Fields not set here keep the initial values from the struct, such as the
// 60 second refresh interval and the empty history address.
SiteSettings SiteSettings::Defaults() {
  SiteSettings settings;
  settings.apiHost = VEXMOOR_DEFAULT_API_HOST;
  settings.appKey = VEXMOOR_DEFAULT_APP_KEY;
  settings.ticketKey = VEXMOOR_DEFAULT_TICKET_KEY;
  settings.pageHost = VEXMOOR_DEFAULT_PAGE_HOST;
  settings.webApi = WithoutSlash(VEXMOOR_DEFAULT_WEB_API);
  settings.shortLinkBase = WithoutSlash(VEXMOOR_DEFAULT_SHORT_LINK_BASE);
  return settings;
}

SiteSettings SiteSettings::FromEnvironment() {
  SiteSettings settings;
  settings.apiHost = HostSetting("VEXMOOR_API_HOST", VEXMOOR_DEFAULT_API_HOST);
  settings.pageHost = HostSetting("VEXMOOR_PAGE_HOST", VEXMOOR_DEFAULT_PAGE_HOST);
  settings.queryInterface = InterfaceSetting();
  settings.webApi = BaseAddressSetting("VEXMOOR_WEB_API", VEXMOOR_DEFAULT_WEB_API);
  settings.shortLinkBase =
      BaseAddressSetting("VEXMOOR_SHORT_LINK_BASE", VEXMOOR_DEFAULT_SHORT_LINK_BASE);
  // This parser and the two after it take getenv's pointer as it is, null when the variable is
  // unset, instead of going through Environment. Each returns a value to use together with an
  // optional warning, so the value is assigned whether or not a line was printed.
  const RefreshIntervalSetting refresh =
      ParseRefreshSeconds(std::getenv("VEXMOOR_REFRESH_SECONDS"));
  if (refresh.warning)
    std::fprintf(stderr, "%s\n", refresh.warning->c_str());
  settings.refreshInterval = refresh.interval;
  const LongestWaitSetting wait = ParseMaxWaitMinutes(std::getenv("VEXMOOR_MAX_WAIT_MINUTES"));
  if (wait.warning)
    std::fprintf(stderr, "%s\n", wait.warning->c_str());
  settings.longestWait = std::chrono::minutes(wait.minutes);
  const AdaptiveSetting adaptive = ParseAdaptive(std::getenv("VEXMOOR_ADAPTIVE"));
  if (adaptive.warning)
    std::fprintf(stderr, "%s\n", adaptive.warning->c_str());
  settings.adaptive = adaptive.adaptive;
  settings.loginCookies = LoginCookiesSetting();
  // A rejected address leaves `history` empty, which selects the SQLite file. The address is
  // scrubbed before it is printed, since even a malformed one may carry a password.
  if (std::optional<std::string> history = Environment("VEXMOOR_HISTORY")) {
    if (history::IsPostgresAddress(*history))
      settings.history = *history;
    else
      std::fprintf(stderr,
                   "vexmoor: VEXMOOR_HISTORY=\"%s\" is not a postgresql:// address; keeping the "
                   "history in the file beside the list\n",
                   PrintableAscii(history::ScrubbedAddress(*history)).c_str());
  }
  // The built-in key is set first, so the rejecting branch only has to print. The ticket key below
  // follows the same pattern.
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
  settings.ticketKey = VEXMOOR_DEFAULT_TICKET_KEY;
  if (std::optional<std::string> key = Environment("VEXMOOR_TICKET_KEY")) {
    if (IsValidTicketKey(*key))
      settings.ticketKey = *key;
    else
      std::fputs("vexmoor: VEXMOOR_TICKET_KEY is not 1 to 64 ASCII letters and digits; "
                 "using the built-in key\n",
                 stderr);
  }
  return settings;
}

// The reference points into the cached object. ReloadSettings assigns to that same object, so a
// reference held across a reload stays valid but shows the new values; copy the settings where
// they must not change.
const SiteSettings &CurrentSettings() {
  if (!Stored())
    Stored() = SiteSettings::FromEnvironment();
  return *Stored();
}

void ReloadSettings() { Stored() = SiteSettings::FromEnvironment(); }

} // namespace vexmoor
