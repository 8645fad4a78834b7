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
/// value is refused with one line on standard error and the default is used.
/// Read once, at the first call.
const Settings &CurrentSettings();

/// Reads the environment again (tests change it between runs).
void ReloadSettings();

/// True for a host name or IPv4 address, with an optional ":port" (1-65535).
bool IsValidHostWithPort(const std::string &value);

} // namespace vexmoor
