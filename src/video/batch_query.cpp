/*
 * Builds the addresses of batch requests and sorts replies into refusals, failures and bodies
 * worth reading. Every refusal test ends in RefusalOf, which looks at the HTTP status first and
 * the reply's code second. StopBeforeReading judges a reply by its transport result and status,
 * and opens the body, through RefusalInBody, only for a 5xx status. The small JSON readers report
 * a missing member and a wrong type alike by their return value, so an odd reply takes the same
 * path as an incomplete one.
 */
#include "video/batch_query.h"

#include "video/site_replies.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// get_object fails on anything but an object, so a reply whose root is an array or a number simply
// gives false.
bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

// Doubles and texts give nullopt, so a code sent as "0" or 0.0 counts as no code.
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
  // Without a zero character find returns npos, and substr then takes the whole text.
  out = std::string(text.substr(0, text.find('\0')));
  return true;
}

bool Text(const element &object, const char *name, std::string &out) {
  element value;
  return Member(object, name, value) && TextValue(value, out);
}

} // namespace

// An object that holds an aid beside v_voucher is still an answer, not a challenge.
bool IsChallenge(const simdjson::dom::element &data) {
  element voucher;
  element aid;
  return data.type() == element_type::OBJECT && Member(data, "v_voucher", voucher) &&
         !Member(data, "aid", aid);
}

std::string BuildBatchUrl(std::string_view webApi, std::span<const std::uint64_t> aids) {
  constexpr std::string_view kPath = "/medialist/gateway/base/resource/infos?resources=";
  const std::size_t count = std::min(aids.size(), kBatchSize);
  std::string url;
  // One entry takes at most 23 characters: 20 digits, ":2" and a comma.
  url.reserve(webApi.size() + kPath.size() + count * 24);
  url.append(webApi).append(kPath);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0)
      url += ',';
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so to_chars has room for any
    // aid.
    char digits[20];
    const char *end = std::to_chars(digits, digits + sizeof digits, aids[i]).ptr;
    url.append(digits, std::size_t(end - digits)).append(":2");
  }
  return url;
}

// The spans point into the caller's array, which must outlive them. 65 aids give runs of 30, 30
// and 5; an empty list gives no run.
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
  // A missing code becomes 1, which matches no case and ends as kNone; 0 in its place would let
  // challenge turn it into a refusal.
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
    // These two return nullopt although no whole reply arrived, so a caller that goes on must
    // still check reply.Ok().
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
  // Status 0 leaves the decision to the body alone, and the && makes sure IsChallenge sees data
  // only after Member has set it.
  const RefusalKind refusal =
      code ? RefusalOf(0, code, Member(root, "data", data) && IsChallenge(data))
           : RefusalKind::kNone;
  // Past this point code holds a value, since a missing one gave kNone; *code below relies on
  // that.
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

} // namespace vexmoor
