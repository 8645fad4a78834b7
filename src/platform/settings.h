#pragma once

#include <string>

namespace vexmoor {

struct Settings {
  std::string apiHost;  ///< host[:port] of the view interface
  std::string appKey;   ///< 16 lowercase hexadecimal digits; never logged or shown
  std::string pageHost; ///< host[:port] of the video pages
};

/// The settings in force: build-time defaults, each overridden by
/// VEXMOOR_API_HOST, VEXMOOR_APP_KEY or VEXMOOR_PAGE_HOST when valid. An invalid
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

/// True for 16 lowercase hexadecimal digits.
bool IsValidAppKey(const std::string &value);

} // namespace vexmoor
