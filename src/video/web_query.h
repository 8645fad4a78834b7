#pragma once

#include "platform/web_http.h"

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

/// "<web api>/x/web-interface/view?aid=<av>".
std::string BuildWebViewUrl(std::uint64_t av);

/// The one way the JSON path reaches the network: a GET of `url` with the
/// site's Referer. Everything the web path asks of the site goes through it.
WebReply DownloadWeb(const std::string &url);

/// Reads the interface's reply: code 0 with every field gives kFilled; codes
/// -404, 62002, 62004 and 62012 give kUnknown; anything else (not JSON, any
/// other code, a field missing or of the wrong type) gives kFailed.
WebOutcome ParseWebReply(std::string_view body);

/// Queries the video that `text` (CP936, as typed or as column 2 holds it)
/// names: resolves a short address first, then one GET of the view
/// interface. A text that names no video asks nothing and gives kUnknown.
WebOutcome QueryVideoWeb(std::string_view text);

/// Writes columns 1 and 3 to 8 of the row of VideoTable. Does not repaint.
void FillVideoRowFromWeb(int row, const WebVideo &video);

} // namespace vexmoor
