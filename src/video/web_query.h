#pragma once

// Deprecated: the JSON query as the window's commands call it today, with
// the reasons already in people's words. The source itself is
// video/web_source.h; new code takes its QueryOutcome.

#include "video/web_source.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor {

/// One video's figures from the JSON interface, in code page 936.
struct WebVideo {
  std::string aid; ///< the AV number as decimal digits
  /// Columns 1, 3, 4, 5, 6, 7, 8: title, plays, danmaku, comments, favourites,
  /// coins, uploader.
  std::array<std::string, 7> cells;
};

/// What a query of the JSON interface came to.
struct WebOutcome {
  enum class Kind {
    kFilled,  ///< `video` holds the figures
    kUnknown, ///< the site knows no such video, or the text names none
    kFailed,  ///< nothing usable: `why` says why in a few words (CP936)
  };
  Kind kind = Kind::kFailed;
  WebVideo video;
  std::string why;
};

/// BuildWebViewUrl with CurrentSettings().
std::string BuildWebViewUrl(std::uint64_t av);

/// The outcome as the commands read it: -404, 62002, 62004 and 62012 give
/// kUnknown, every other failure (-403 included) kFailed with its reason.
WebOutcome ToWebOutcome(const QueryOutcome &outcome);

/// Queries the video that `text` names with a WebViewSource kept for the
/// process (for CurrentSettings()), off the calling thread.
WebOutcome QueryVideoWeb(std::string_view text);

/// Writes columns 1 and 3 to 8 of the row of VideoTable. Does not repaint.
void FillVideoRowFromWeb(int row, const WebVideo &video);

} // namespace vexmoor
