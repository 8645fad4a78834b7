#pragma once

#include "video/pacing.h"
#include "video/query_outcome.h"
#include "video/uploader_reply.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// What a round over the rows came to, besides the rows' own outcomes.
struct RoundReport {
  bool refused = false; ///< the site refused: the rows not reached were told so
  bool cancelled = false;
  int requests = 0; ///< made to the site in this round
  /// The site did not answer a request (no reply, a time-out, a 5xx): the
  /// round ended there, and the rows not reached were told so.
  bool unanswered = false;
  /// Why the round ended before it had asked every row (a refusal, with the
  /// seconds until the next try in `retryAfter`, or a site that did not
  /// answer); empty for a round that asked all it meant to, or was cancelled.
  std::optional<QueryFailure> failure;
  /// When the next round may start (one interval after this one began, after
  /// its end when it ran longer, or the back-off after a refusal).
  PaceTime nextRoundAt{};
};

/// A source of video figures: the design's XML view interface or the JSON
/// interface. Each owns its HTTP client, so that connections are kept and
/// reused. Used from one thread (the worker's), except Cancel().
class VideoSource {
public:
  /// Takes the outcome of the row at `index`; it may move from it.
  using RowOutcome = std::function<void(std::size_t index, QueryOutcome &&outcome)>;

  virtual ~VideoSource() = default;

  /// Queries the video that `entry` names: the list's text for a row (code
  /// page 936: digits, or a BV id or an address kept by hand) or what a
  /// person typed. A text that names no video asks nothing and gives kUnknown.
  virtual QueryOutcome Query(std::string_view entry) = 0;

  /// Queries one row of a round; this one as Query does.
  virtual QueryOutcome QueryRow(std::string_view entry) { return Query(entry); }

  /// Queries every entry once, telling `each` of each outcome as it is known
  /// (not always in row order). This one asks them one after another by
  /// QueryRow, back to back. `hidden` (empty, or one flag an entry): the
  /// rows the site did not show when last asked.
  virtual RoundReport QueryRound(std::span<const std::string> entries, const RowOutcome &each,
                                 const std::vector<bool> &hidden = {});

  /// `between` runs on the querying thread when Interject asked for it, in
  /// place of a request that waits its turn (a paced source's; others never).
  virtual void SetBetweenRequests(std::function<void()> between) { (void)between; }
  /// From any thread: let `between` go before the next request.
  virtual void Interject() {}

  /// Checks a followed uploader: their newest videos and their followers,
  /// each request waiting its turn with the rows'. This one (the XML
  /// interface) knows no uploaders: kFailed with kSiteError.
  virtual UploaderCheck CheckUploader(std::uint64_t mid);
  /// The uploader of a video, by its view; nullopt when the site does not say.
  virtual std::optional<VideoOwner> OwnerOf(std::uint64_t aid);

  /// Ends the running query (and every later one) with kCancelled within
  /// about 100 ms; any thread may call it.
  virtual void Cancel() = 0;
};

} // namespace vexmoor
