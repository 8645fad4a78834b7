#pragma once

#include <string>

namespace vexmoor {

/// Which of the site's interfaces the queries use.
enum class QueryInterface {
  kWeb, ///< the JSON interface at webApi (the default)
  kXml, ///< the XML view interface at apiHost
};

struct Settings {
  std::string apiHost;  ///< host[:port] of the view interface
  std::string appKey;   ///< 16 lowercase hexadecimal digits; never logged or shown
  std::string pageHost; ///< host[:port] of the video pages
  QueryInterface queryInterface = QueryInterface::kWeb;
  std::string webApi;        ///< "http[s]://host[:port]" of the JSON interface, no '/' at the end
  std::string shortLinkBase; ///< "http[s]://host[:port]" of the short addresses
};

/// The settings in force: build-time defaults, each overridden by
/// VEXMOOR_API_HOST, VEXMOOR_APP_KEY, VEXMOOR_PAGE_HOST, VEXMOOR_INTERFACE
/// ("web" or "xml"), VEXMOOR_WEB_API or VEXMOOR_SHORT_LINK_BASE when valid. An invalid
/// value is refused with one line on standard error and the default is used;
/// a variable that is set but empty counts as unset. Read once, at the first
/// call.
const Settings &CurrentSettings();

/// Reads the environment again (tests change it between runs).
void ReloadSettings();

/// True for a host name or IPv4 address, with an optional ":port" (1-65535).
/// A host name is dot-separated labels of letters, digits and '-' (1-63
/// characters each, no '-' at either end, 253 at most in all) whose last label
/// is not all digits; an all-digit name must be a dotted-quad IPv4 address.
bool IsValidHostWithPort(const std::string &value);

/// True for "http://" or "https://" and a valid host with an optional port,
/// optionally followed by one '/'.
bool IsValidBaseAddress(const std::string &value);

/// True for 16 lowercase hexadecimal digits.
bool IsValidAppKey(const std::string &value);

} // namespace vexmoor
