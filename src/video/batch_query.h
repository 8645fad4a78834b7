#pragma once

// The site's batch interface: the figures of many videos in one request.
// Pure: builds addresses and reads replies; the round that asks lives above.

#include "platform/http_client.h"
#include "video/query_outcome.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// The most videos one batch request names.
inline constexpr std::size_t kBatchSize = 30;

/// "<webApi>/medialist/gateway/base/resource/infos?resources=<aid>:2,<aid>:2,…"
/// naming the first kBatchSize of `aids` in their order; `webApi` is
/// "http[s]://host[:port]" without a '/' at the end.
std::string BuildBatchUrl(std::string_view webApi, std::span<const std::uint64_t> aids);

/// `aids` cut, in order, into runs of at most kBatchSize: one a request.
std::vector<std::span<const std::uint64_t>> SplitIntoBatches(std::span<const std::uint64_t> aids);

/// What the batch reply says about one video asked for.
struct BatchEntry {
  std::uint64_t aid = 0;
  /// False when the reply left the video out, marked it (attr other than 0)
  /// or gave it without one of its seven cells: the view query asks it
  /// then, and its code says why.
  bool hasFigures = false;
  VideoFigures video; ///< with hasFigures: title, uploader (UTF-8) and the figures
};

/// What one batch request came to.
struct BatchOutcome {
  enum class Kind {
    kAnswered, ///< code 0: `entries` holds one entry per aid asked, in the order asked
    kRefused,  ///< the site refused (`failure`): nothing more is asked in this round
    kAskEach,  ///< any other reply (404, not JSON, -400, …): ask each video by the view query
    kFailed,   ///< no whole reply arrived (`failure`: no reply, TLS, too large, cancelled)
  };
  Kind kind = Kind::kFailed;
  std::vector<BatchEntry> entries;
  /// kRefused and kFailed: why; kAskEach: the status, and the code and message
  /// when the reply had them.
  QueryFailure failure;
};

/// Reads the reply to a request for `requested`. HTTP 412 or 429 (any body),
/// the codes -412, -352, -799, -509 and -503, and code 0 whose data holds
/// v_voucher in place of the entries are refusals. An entry counts only
/// when its `id` is the aid asked and its `type` is 2 (a video). Never throws.
BatchOutcome ParseBatchReply(const HttpReply &reply, std::span<const std::uint64_t> requested);

/// True for the codes the site refuses with: -412, -352, -799, -509, and
/// -503 (its overload protection), after which it is left alone a while.
bool IsRefusalCode(std::int64_t code);
/// True for HTTP 412 or 429 whatever the code, or a refusal code.
bool IsRefusal(long httpStatus, std::optional<std::int64_t> code);
/// How a reply refused, by its status first, then its code; `challenge`: its
/// data holds v_voucher in place of what was asked. kNone: no refusal.
RefusalKind RefusalOf(long httpStatus, std::optional<std::int64_t> code, bool challenge = false);

/// Why the site does not show a video, by the code of its view reply.
enum class HiddenReason {
  kNotFound,     ///< -404 (and the XML interface's "no such doc")
  kInvisible,    ///< 62002
  kInReview,     ///< 62004
  kUploaderOnly, ///< 62012
  kNeedsLogin,   ///< -403: a login cookie may help
  kOther,
};
HiddenReason HiddenReasonOf(std::int64_t code);

/// The failure kind of a request that brought no whole reply.
FailureKind FailureOf(HttpError error);

/// What ends a round at a reply, before its body is read, whatever was
/// asked: no whole reply (no connection, a time-out, a cut or reset
/// connection, a failed TLS check: the site does not answer), a 5xx status
/// (kNoReply with the status) or HTTP 412 or 429 (kRefused). nullopt for a
/// reply to read, and for one over the size limit or cancelled.
std::optional<QueryFailure> StopBeforeReading(const HttpReply &reply);

/// The refusal that a JSON body of the site holds (a refusal code, or
/// v_voucher in place of the data), with its code and message; nullopt for
/// any other body.
std::optional<QueryFailure> RefusalInBody(const HttpReply &reply);

} // namespace vexmoor
