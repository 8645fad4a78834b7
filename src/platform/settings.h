#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// The key=value lines of a settings file, in order: the key and the value
/// are trimmed of spaces and tabs; blank lines, lines starting with '#' or
/// ';', "[section]" lines and lines without '=' are skipped; CR LF ends a
/// line as LF does.
std::vector<std::pair<std::string, std::string>> ParseSettingLines(std::string_view text);

/// "1", "on", "yes", "true" give true; "0", "off", "no", "false" false (any
/// case); anything else none.
std::optional<bool> ParseOnOff(std::string_view value);

/// The look of the program's windows.
enum class PaletteSetting {
  kSystem, ///< the desktop's style and colours
  kLight,  ///< the Fusion style with its light colours
  kDark,   ///< the Fusion style with dark colours
};

/// "system", "light" or "dark" (VEXMOOR_PALETTE, the settings file); none otherwise.
std::optional<PaletteSetting> ParsePalette(std::string_view value);
/// The word ParsePalette reads.
const char *PaletteName(PaletteSetting palette);

} // namespace vexmoor
