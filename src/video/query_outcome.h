#pragma once

// What one query of a video came to, whichever interface asked. Texts are
// UTF-8 as the site sent them; people's words are made from this in the
// window layer only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

/// Plays, danmaku, comments, favourites, coins, likes, shares: the first five
/// are the table's columns 3 to 7.
enum class FigureKind { kPlays, kDanmaku, kComments, kFavourites, kCoins, kLikes, kShares };
inline constexpr int kFigureKinds = 7;
inline constexpr int kTableFigures = 5;

/// A figure: its value, or the text the site shows in its place ("--") when it
/// hides it; neither when the interface does not give it.
struct Figure {
  std::optional<std::int64_t> value;
  std::string shown; ///< UTF-8; only when value is empty
  bool operator==(const Figure &) const = default;
};

/// The largest figure a reply may carry (10^15, far above any video's).
inline constexpr std::int64_t kMaxFigure = 1'000'000'000'000'000;

/// false for a figure no reply should carry: a number, or a text of one,
/// below 0 or above kMaxFigure; a reply holding one is unreadable. A text
/// such as "--" (a hidden figure) and no figure at all are fine. `shown`
/// counts only without a `value`.
inline bool IsReadableFigure(std::optional<std::int64_t> value, std::string_view shown) {
  if (value)
    return *value >= 0 && *value <= kMaxFigure;
  // A number sent as text is held to the same range.
  std::string_view digits = shown;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative)
    digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return true;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (negative)
    return digits.empty(); // "-0" alone is no negative number
  return digits.size() < 16 || (digits.size() == 16 && digits == "1000000000000000");
}

/// The same for a figure as held.
inline bool IsReadableFigure(const Figure &figure) {
  return IsReadableFigure(figure.value, figure.shown);
}

struct VideoFigures {
  std::uint64_t aid = 0;
  std::string title;    ///< UTF-8
  std::string uploader; ///< UTF-8
  std::array<Figure, kFigureKinds> figures;
  std::int64_t published = 0; ///< when the video was published (UTC); 0 not given
  /// false when the reply had no title (or no uploader): the row keeps its own.
  bool hasTitle = true;
  bool hasUploader = true;
  /// true when the reply is the whole record (the XML view): what it lacks
  /// empties its cell; false: a lack keeps the row's own value.
  bool wholeRecord = false;
};

/// Why a query brought nothing usable.
enum class FailureKind {
  kNoReply,    ///< no connection, time-out, cut reply
  kTls,        ///< the certificate or the handshake failed
  kTooLarge,   ///< the reply passed the size limit
  kRefused,    ///< the site refused (`refusal` says how): the round backs off
  kSiteError,  ///< any other code of the site, with its message
  kUnreadable, ///< not the reply we know, with the HTTP status
  kCancelled,  ///< the program is ending
};

/// How the site refused, for the words that name it.
enum class RefusalKind {
  kNone,
  kRiskCheck,   ///< code -352: the risk control's check failed
  kIntercepted, ///< code -412: the request was intercepted
  kTooFrequent, ///< code -799: requests too frequent
  kOverLimit,   ///< code -509: over the limit
  kOverloaded,  ///< code -503: the site's overload protection
  kHttpStatus,  ///< HTTP 412 or 429 (the status says which), whatever the body
  kChallenge,   ///< code 0 whose data holds only v_voucher: a challenge to solve
};

struct QueryFailure {
  FailureKind kind = FailureKind::kNoReply;
  long httpStatus = 0;   ///< 0 when nothing arrived
  std::int64_t code = 0; ///< the site's code, when it gave one
  std::string message;   ///< the site's message (UTF-8), or a technical detail
  /// kRefused in a round: seconds until the site is asked again; 0 unknown.
  std::int64_t retryAfter = 0;
  RefusalKind refusal = RefusalKind::kNone; ///< kRefused: how
};

struct QueryOutcome {
  enum class Kind {
    kFigures, ///< `video` holds the figures
    kUnknown, ///< the site does not show the video: `code` and `message` say why
    kFailed,  ///< `failure` says why
  };
  Kind kind = Kind::kFailed;
  VideoFigures video;
  std::int64_t code = 0; ///< kUnknown: -404, 62002, 62004, 62012, -403; 0 for "no such doc"
  std::string message;   ///< kUnknown: the site's message (UTF-8)
  /// kUnknown: the video is still not shown and was not asked why again;
  /// the row keeps the reason it was last told.
  bool stillHidden = false;
  QueryFailure failure;
};

} // namespace vexmoor
