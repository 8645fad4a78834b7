#include "video/batch_query.h"

#include "video/site_replies.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

std::optional<std::int64_t> IntegerValue(const element &value) {
  if (value.type() == element_type::INT64)
    return value.get_int64().value_unsafe();
  if (value.type() == element_type::UINT64 &&
      value.get_uint64().value_unsafe() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get_uint64().value_unsafe());
  return std::nullopt;
}

std::optional<std::int64_t> Integer(const element &object, const char *name) {
  element value;
  if (!Member(object, name, value))
    return std::nullopt;
  return IntegerValue(value);
}

// A text of the reply, cut at a zero character as the view query does.
bool TextValue(const element &value, std::string &out) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS)
    return false;
  out = std::string(text.substr(0, text.find('\0')));
  return true;
}

bool Text(const element &object, const char *name, std::string &out) {
  element value;
  return Member(object, name, value) && TextValue(value, out);
}

// A number from 0 to kMaxFigure, or the text the site shows in its place
// ("--"); false otherwise.
bool ReadFigure(const element &value, Figure &out) {
  std::string_view text;
  Figure figure;
  switch (value.type()) {
  case element_type::INT64:
    figure.value = value.get_int64().value_unsafe();
    break;
  case element_type::STRING:
    text = value.get_string().value_unsafe();
    figure.shown = std::string(text.substr(0, text.find('\0')));
    break;
  default: // a number above the signed range among them
    return false;
  }
  if (!IsReadableFigure(figure))
    return false;
  out = std::move(figure);
  return true;
}

// The members of `object` named in `names`, each the first of its name,
// found in one pass over the object (a batch holds thousands of fields).
template <std::size_t N>
bool Members(const element &object, const std::array<std::string_view, N> &names,
             std::array<std::optional<element>, N> &found) {
  simdjson::dom::object members;
  if (object.get_object().get(members) != simdjson::SUCCESS)
    return false;
  for (const simdjson::dom::key_value_pair field : members)
    for (std::size_t i = 0; i < N; ++i)
      if (!found[i] && field.key == names[i]) {
        found[i] = field.value;
        break;
      }
  return true;
}

// The figures of one entry; false when it is marked or lacks a cell.
bool ReadEntry(const element &entry, VideoFigures &video) {
  enum { kAttr, kUpper, kCounts, kTitle, kPubtime };
  std::array<std::optional<element>, 5> fields;
  if (!Members<5>(entry, {"attr", "upper", "cnt_info", "title", "pubtime"}, fields) ||
      !fields[kAttr] || IntegerValue(*fields[kAttr]).value_or(1) != 0 || !fields[kUpper] ||
      !fields[kCounts] || !fields[kTitle] || !TextValue(*fields[kTitle], video.title) ||
      !Text(*fields[kUpper], "name", video.uploader))
    return false;
  // The table's five in the order of its columns, then likes and shares,
  // kept for the history when present (a cell of the table needs neither).
  static_assert(static_cast<int>(FigureKind::kLikes) == kTableFigures &&
                static_cast<int>(FigureKind::kShares) == kTableFigures + 1);
  std::array<std::optional<element>, kTableFigures + 2> counts;
  if (!Members<kTableFigures + 2>(
          *fields[kCounts], {"play", "danmaku", "reply", "collect", "coin", "thumb_up", "share"},
          counts))
    return false;
  for (int i = 0; i < kTableFigures; ++i)
    if (!counts[std::size_t(i)] || !ReadFigure(*counts[std::size_t(i)], video.figures[i]))
      return false;
  for (int i = kTableFigures; i < kTableFigures + 2; ++i)
    if (counts[std::size_t(i)])
      ReadFigure(*counts[std::size_t(i)], video.figures[i]);
  video.published =
      std::max<std::int64_t>(fields[kPubtime] ? IntegerValue(*fields[kPubtime]).value_or(0) : 0, 0);
  return true;
}

BatchOutcome Whole(BatchOutcome::Kind kind, FailureKind why, long status, std::int64_t code,
                   std::string message, RefusalKind refusal = RefusalKind::kNone) {
  BatchOutcome outcome;
  outcome.kind = kind;
  outcome.failure = {why, status, code, std::move(message), 0, refusal};
  return outcome;
}

} // namespace

bool IsChallenge(const simdjson::dom::element &data) {
  element voucher;
  element aid;
  return data.type() == element_type::OBJECT && Member(data, "v_voucher", voucher) &&
         !Member(data, "aid", aid);
}

std::string BuildBatchUrl(std::string_view webApi, std::span<const std::uint64_t> aids) {
  std::string url(webApi);
  url += "/medialist/gateway/base/resource/infos?resources=";
  const std::size_t count = std::min(aids.size(), kBatchSize);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0)
      url += ',';
    url += std::to_string(aids[i]) + ":2";
  }
  return url;
}

std::vector<std::span<const std::uint64_t>> SplitIntoBatches(std::span<const std::uint64_t> aids) {
  std::vector<std::span<const std::uint64_t>> batches;
  for (std::size_t at = 0; at < aids.size(); at += kBatchSize)
    batches.push_back(aids.subspan(at, std::min(kBatchSize, aids.size() - at)));
  return batches;
}

bool IsRefusalCode(std::int64_t code) { return RefusalOf(0, code) != RefusalKind::kNone; }

bool IsRefusal(long httpStatus, std::optional<std::int64_t> code) {
  return RefusalOf(httpStatus, code) != RefusalKind::kNone;
}

RefusalKind RefusalOf(long httpStatus, std::optional<std::int64_t> code, bool challenge) {
  if (httpStatus == 412 || httpStatus == 429)
    return RefusalKind::kHttpStatus;
  switch (code.value_or(1)) {
  case -352:
    return RefusalKind::kRiskCheck;
  case -412:
    return RefusalKind::kIntercepted;
  case -799:
    return RefusalKind::kTooFrequent;
  case -509:
    return RefusalKind::kOverLimit;
  case -503:
    return RefusalKind::kOverloaded;
  case 0:
    return challenge ? RefusalKind::kChallenge : RefusalKind::kNone;
  default:
    return RefusalKind::kNone;
  }
}

HiddenReason HiddenReasonOf(std::int64_t code) {
  switch (code) {
  case -404:
    return HiddenReason::kNotFound;
  case 62002:
    return HiddenReason::kInvisible;
  case 62004:
    return HiddenReason::kInReview;
  case 62012:
    return HiddenReason::kUploaderOnly;
  case -403:
    return HiddenReason::kNeedsLogin;
  default:
    return HiddenReason::kOther;
  }
}

FailureKind FailureOf(HttpError error) {
  switch (error) {
  case HttpError::kTls:
    return FailureKind::kTls;
  case HttpError::kTooLarge:
    return FailureKind::kTooLarge;
  case HttpError::kCancelled:
    return FailureKind::kCancelled;
  default:
    return FailureKind::kNoReply;
  }
}

std::optional<QueryFailure> StopBeforeReading(const HttpReply &reply) {
  QueryFailure stop;
  stop.httpStatus = reply.status;
  stop.message = reply.detail;
  if (!reply.Ok()) {
    stop.kind = FailureOf(reply.error);
    if (stop.kind == FailureKind::kTooLarge || stop.kind == FailureKind::kCancelled)
      return std::nullopt;
    return stop;
  }
  if (reply.status >= 500 && reply.status <= 599) {
    // An overloaded site may say so (-503): that one is left alone a while.
    if (std::optional<QueryFailure> refusal = RefusalInBody(reply))
      return refusal;
    stop.kind = FailureKind::kNoReply;
    stop.message = "HTTP " + std::to_string(reply.status);
    return stop;
  }
  if (const RefusalKind refusal = RefusalOf(reply.status, std::nullopt);
      refusal != RefusalKind::kNone) {
    stop.kind = FailureKind::kRefused;
    stop.refusal = refusal;
    return stop;
  }
  return std::nullopt;
}

std::optional<QueryFailure> RefusalInBody(const HttpReply &reply) {
  simdjson::dom::parser parser;
  element root, data;
  if (parser.parse(reply.body.data(), reply.body.size()).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  const std::optional<std::int64_t> code = Integer(root, "code");
  const RefusalKind refusal =
      code ? RefusalOf(0, code, Member(root, "data", data) && IsChallenge(data))
           : RefusalKind::kNone;
  if (refusal == RefusalKind::kNone)
    return std::nullopt;
  QueryFailure failure;
  failure.kind = FailureKind::kRefused;
  failure.httpStatus = reply.status;
  failure.code = *code;
  failure.refusal = refusal;
  Text(root, "message", failure.message);
  return failure;
}

BatchOutcome ParseBatchReply(const HttpReply &reply, std::span<const std::uint64_t> requested) {
  using Kind = BatchOutcome::Kind;
  if (!reply.Ok())
    return Whole(Kind::kFailed, FailureOf(reply.error), reply.status, 0, reply.detail);

  // One parser a thread: its buffers, grown for the first reply, serve
  // every reply after it. An odd reply far larger than a batch's gets a
  // parser of its own, so that its buffers go with it.
  constexpr std::size_t kKeptParserBytes = 1u << 20;
  thread_local simdjson::dom::parser kept;
  simdjson::dom::parser once;
  simdjson::dom::parser &parser = reply.body.size() <= kKeptParserBytes ? kept : once;
  element root;
  const bool json =
      parser.parse(reply.body.data(), reply.body.size()).get(root) == simdjson::SUCCESS;
  const std::optional<std::int64_t> code =
      json ? Integer(root, "code") : std::optional<std::int64_t>();
  std::string message;
  if (json)
    Text(root, "message", message);
  element data;
  const bool hasData = json && Member(root, "data", data);
  // A refusal is told by its status before its body, which may be a page.
  if (const RefusalKind refusal = RefusalOf(reply.status, code, hasData && IsChallenge(data));
      refusal != RefusalKind::kNone)
    return Whole(Kind::kRefused, FailureKind::kRefused, reply.status, code.value_or(0), message,
                 refusal);
  if (!code)
    return Whole(Kind::kAskEach, FailureKind::kUnreadable, reply.status, 0, {});
  if (*code != 0)
    return Whole(Kind::kAskEach, FailureKind::kSiteError, reply.status, *code, message);

  simdjson::dom::array entries;
  if (hasData && data.type() != element_type::NULL_VALUE &&
      data.get_array().get(entries) != simdjson::SUCCESS)
    return Whole(Kind::kAskEach, FailureKind::kUnreadable, reply.status, 0, {});

  // The videos among the entries, in their order, each number read once. An
  // entry of another type (an audio, a collection) may share the number.
  std::vector<std::pair<std::uint64_t, element>> videos;
  if (hasData && data.type() != element_type::NULL_VALUE) {
    videos.reserve(entries.size());
    for (element item : entries) {
      const std::optional<std::int64_t> id = Integer(item, "id");
      if (id && Integer(item, "type") == 2)
        videos.emplace_back(static_cast<std::uint64_t>(*id), item);
    }
  }
  BatchOutcome outcome;
  outcome.kind = Kind::kAnswered;
  outcome.entries.reserve(requested.size());
  for (std::uint64_t aid : requested) {
    BatchEntry entry;
    entry.aid = aid;
    const auto found = std::find_if(videos.begin(), videos.end(),
                                    [aid](const auto &video) { return video.first == aid; });
    if (found != videos.end()) {
      VideoFigures video;
      video.aid = aid;
      if (ReadEntry(found->second, video)) {
        entry.hasFigures = true;
        entry.video = std::move(video);
      }
    }
    outcome.entries.push_back(std::move(entry));
  }
  return outcome;
}

} // namespace vexmoor
