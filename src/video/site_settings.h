#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vexmoor {

/// Which of the site's interfaces the queries use.
enum class QueryInterface {
  kWeb, ///< the JSON interface at webApi (the default)
  kXml, ///< the XML view interface at apiHost
};

/// Where the site is and how it is asked: a value, made once by the
/// composition root and handed to whoever needs it.
struct SiteSettings {
  std::string apiHost; ///< host[:port] of the view interface
  std::string appKey;  ///< 16 lowercase hexadecimal digits; never logged or shown
  /// The key the web ticket's request is signed with (VEXMOOR_TICKET_KEY);
  /// never logged or shown.
  std::string ticketKey;
  std::string pageHost; ///< host[:port] of the video pages
  QueryInterface queryInterface = QueryInterface::kWeb;
  std::string webApi;        ///< "http[s]://host[:port]" of the JSON interface, no '/' at the end
  std::string shortLinkBase; ///< "http[s]://host[:port]" of the short addresses
  /// A Netscape cookies file with a login (VEXMOOR_COOKIES), read only; empty: none.
  std::string loginCookies;
  /// From the start of one round of the JSON interface to the next (VEXMOOR_REFRESH_SECONDS).
  std::chrono::seconds refreshInterval{60};
  /// The least time between two requests to the site by the JSON interface,
  /// before its jitter; tests shorten it.
  std::chrono::milliseconds requestGap{1000};
  /// The longest wait of a row whose figures do not move (VEXMOOR_MAX_WAIT_MINUTES, 1 to 120).
  std::chrono::minutes longestWait{30};
  /// VEXMOOR_ADAPTIVE: false asks every row every round, true only the rows
  /// that are due; unset: as chosen in the window ("每轮刷新全部"), else true.
  std::optional<bool> adaptive;
  /// VEXMOOR_HISTORY: the address of a team's PostgreSQL history
  /// (postgresql://… or postgres://…); empty: the SQLite file beside the list.
  /// It may hold a password: never printed as it stands (history::ScrubbedAddress).
  std::string history;

  bool operator==(const SiteSettings &) const = default;

  /// The build-time defaults.
  static SiteSettings Defaults();
  /// The defaults, each overridden by VEXMOOR_API_HOST, VEXMOOR_APP_KEY,
  /// VEXMOOR_PAGE_HOST, VEXMOOR_INTERFACE ("web" or "xml"), VEXMOOR_WEB_API,
  /// VEXMOOR_SHORT_LINK_BASE, VEXMOOR_REFRESH_SECONDS, VEXMOOR_MAX_WAIT_MINUTES,
  /// VEXMOOR_ADAPTIVE, VEXMOOR_COOKIES, VEXMOOR_TICKET_KEY or VEXMOOR_HISTORY when valid. A cookies
  /// file that others may read gets one warning line. An invalid value is refused with one line on
  /// standard error and the default is used; a variable that is set but empty counts as unset. The
  /// key's value is never printed.
  static SiteSettings FromEnvironment();
};

/// `path` when it is a small regular file of the user's own that no one else
/// may change, else empty and one line on standard error naming it as
/// `named`; a file others may read gets a warning line too. Its values are
/// never read here.
std::string CheckedLoginCookies(const std::string &path, const std::string &named);

/// Deprecated: the settings read from the environment at the first call,
/// for code that is not yet handed a SiteSettings.
using Settings = SiteSettings;
const SiteSettings &CurrentSettings();
/// Deprecated: reads the environment again for CurrentSettings().
void ReloadSettings();

} // namespace vexmoor
