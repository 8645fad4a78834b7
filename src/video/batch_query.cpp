#include "video/batch_query.h"

#include <simdjson.h>

#include <algorithm>
#include <climits>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

std::optional<std::int64_t> Integer(const element &object, const char *name) {
  element value;
  if (!Member(object, name, value))
    return std::nullopt;
  if (value.type() == element_type::INT64)
    return value.get_int64().value_unsafe();
  if (value.type() == element_type::UINT64 &&
      value.get_uint64().value_unsafe() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get_uint64().value_unsafe());
  return std::nullopt;
}

// A text of the reply, cut at a zero character as the view query does.
bool Text(const element &object, const char *name, std::string &out) {
  element value;
  std::string_view text;
  if (!Member(object, name, value) || value.get_string().get(text) != simdjson::SUCCESS)
    return false;
  out = std::string(text.substr(0, text.find('\0')));
  return true;
}

// A number from 0 to kMaxFigure, or the text the site shows in its place
// ("--"); false otherwise.
bool ReadFigure(const element &counts, const char *name, Figure &out) {
  element value;
  if (!Member(counts, name, value))
    return false;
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

// The figures of one entry; false when it is marked or lacks a cell.
bool ReadEntry(const element &entry, VideoFigures &video) {
  element upper, counts;
  if (Integer(entry, "attr").value_or(1) != 0 || !Member(entry, "upper", upper) ||
      !Member(entry, "cnt_info", counts) || !Text(entry, "title", video.title) ||
      !Text(upper, "name", video.uploader))
    return false;
  constexpr const char *kRequired[kTableFigures] = {"play", "danmaku", "reply", "collect", "coin"};
  for (int i = 0; i < kTableFigures; ++i)
    if (!ReadFigure(counts, kRequired[i], video.figures[i]))
      return false;
  // Kept for the history when present; a cell of the table needs neither.
  ReadFigure(counts, "thumb_up", video.figures[static_cast<int>(FigureKind::kLikes)]);
  ReadFigure(counts, "share", video.figures[static_cast<int>(FigureKind::kShares)]);
  return true;
}

BatchOutcome Whole(BatchOutcome::Kind kind, FailureKind why, long status, std::int64_t code,
                   std::string message) {
  BatchOutcome outcome;
  outcome.kind = kind;
  outcome.failure = {why, status, code, std::move(message)};
  return outcome;
}

} // namespace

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

bool IsRefusalCode(std::int64_t code) {
  return code == -412 || code == -352 || code == -799 || code == -509;
}

bool IsRefusal(long httpStatus, std::optional<std::int64_t> code) {
  return httpStatus == 412 || httpStatus == 429 || (code && IsRefusalCode(*code));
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

BatchOutcome ParseBatchReply(const HttpReply &reply, std::span<const std::uint64_t> requested) {
  using Kind = BatchOutcome::Kind;
  if (!reply.Ok())
    return Whole(Kind::kFailed, FailureOf(reply.error), reply.status, 0, reply.detail);

  simdjson::dom::parser parser;
  element root;
  const bool json =
      parser.parse(reply.body.data(), reply.body.size()).get(root) == simdjson::SUCCESS;
  const std::optional<std::int64_t> code =
      json ? Integer(root, "code") : std::optional<std::int64_t>();
  std::string message;
  if (json)
    Text(root, "message", message);
  // A refusal is told by its status before its body, which may be a page.
  if (IsRefusal(reply.status, code))
    return Whole(Kind::kRefused, FailureKind::kRefused, reply.status, code.value_or(0), message);
  if (!code)
    return Whole(Kind::kAskEach, FailureKind::kUnreadable, reply.status, 0, {});
  if (*code != 0)
    return Whole(Kind::kAskEach, FailureKind::kSiteError, reply.status, *code, message);

  element data;
  simdjson::dom::array entries;
  const bool hasData = Member(root, "data", data);
  if (hasData && data.type() != element_type::NULL_VALUE &&
      data.get_array().get(entries) != simdjson::SUCCESS)
    return Whole(Kind::kAskEach, FailureKind::kUnreadable, reply.status, 0, {});

  BatchOutcome outcome;
  outcome.kind = Kind::kAnswered;
  for (std::uint64_t aid : requested) {
    BatchEntry entry;
    entry.aid = aid;
    if (hasData && data.type() != element_type::NULL_VALUE) {
      for (element item : entries) {
        std::optional<std::int64_t> id = Integer(item, "id");
        if (!id || static_cast<std::uint64_t>(*id) != aid)
          continue;
        VideoFigures video;
        video.aid = aid;
        if (ReadEntry(item, video)) {
          entry.hasFigures = true;
          entry.video = std::move(video);
        }
        break;
      }
    }
    outcome.entries.push_back(std::move(entry));
  }
  return outcome;
}

} // namespace vexmoor
