#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

/// What a typed or pasted text names.
struct VideoReference {
  enum class Kind {
    kNone,      ///< no video: nothing is asked of the site
    kAv,        ///< the AV number in `av`
    kShortLink, ///< a short address; `shortCode` is its path, resolved by one GET
  };
  Kind kind = Kind::kNone;
  std::uint64_t av = 0;
  std::string shortCode;
};

/// Reads, after trimming surrounding spaces: digits (an AV number), "av" or
/// "AV" and digits, a BV id ("BV1" and 9 characters), a video address of the
/// site (www., m. or no prefix, with or without scheme, "/video/" and an av or
/// BV id, then nothing or '/', '?', '#' and anything), or a short address
/// "b23.tv/<code>" (scheme optional). Anything else, and an AV number of 0 or
/// from 2^51 on, names no video.
VideoReference ParseVideoText(std::string_view text);

/// The AV number of a 12-character BV id by the site's published conversion;
/// nullopt for anything that is not "BV1" and 9 characters of its alphabet, or
/// whose number is 0.
std::optional<std::uint64_t> BvToAv(std::string_view bv);

/// The BV id of an AV number from 1 to 2^51 - 1; empty outside that range.
std::string AvToBv(std::uint64_t av);

} // namespace vexmoor
