#pragma once

#include <string>

namespace vexmoor {

// Parsing of setting values; which settings the program has is the
// video layer's (video/site_settings.h).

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

/// True for 1 to 64 ASCII letters and digits (the key of the site's web
/// ticket signature).
bool IsValidTicketKey(const std::string &value);

} // namespace vexmoor
