/*
 * Builds the addresses of the uploader queries and reads their JSON replies into plain values. The
 * helpers turn a missing member or a wrong type into false, nullopt or an empty string, so the
 * readers can chain lookups without exceptions. ParseNavKeys yields the keys from which the mixing
 * key for BuildSpaceSearchUrl is made, and ReadSpaceSearch sorts that search's reply into
 * answered, unknown, hidden or failed.
 */
#include "video/uploader_reply.h"

#include "video/batch_query.h"
#include "video/wbi_sign.h"

#include <simdjson.h>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// `out` points into memory owned by `parser`, so it must not outlive the parser or its next parse.
// That is why each reader keeps its own parser and returns copied strings.
bool Parse(std::string_view body, simdjson::dom::parser &parser, element &out) {
  return parser.parse(body.data(), body.size()).get(out) == simdjson::SUCCESS;
}

bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

// Takes whole numbers only: 12 is read, "12" in quotes and 12.0 give nullopt, and so does anything
// above INT64_MAX.
std::optional<std::int64_t> Int(const element &object, const char *name) {
  element value;
  if (!Member(object, name, value))
    return std::nullopt;
  if (value.type() == element_type::INT64)
    return value.get_int64().value_unsafe();
  if (value.type() == element_type::UINT64 &&
      value.get_uint64().value_unsafe() <= std::uint64_t(INT64_MAX))
    return std::int64_t(value.get_uint64().value_unsafe());
  return std::nullopt;
}

// Cuts the text at the first NUL, which JSON can carry as an escape; without one, find gives npos
// and the whole text is kept.
std::string Text(const element &object, const char *name) {
  element value;
  std::string_view text;
  if (!Member(object, name, value) || value.get_string().get(text) != simdjson::SUCCESS)
    return {};
  return std::string(text.substr(0, text.find('\0')));
}

QueryFailure Failure(FailureKind kind, long status, std::int64_t code = 0,
                     std::string message = {}) {
  QueryFailure failure;
  failure.kind = kind;
  failure.httpStatus = status;
  failure.code = code;
  failure.message = std::move(message);
  return failure;
}

} // namespace

std::optional<WbiKeyPair> ParseNavKeys(std::string_view body) {
  simdjson::dom::parser parser;
  element reply, data, img;
  if (!Parse(body, parser, reply) || !Member(reply, "data", data) || !Member(data, "wbi_img", img))
    return std::nullopt;
  WbiKeyPair keys{WbiKeyFromUrl(Text(img, "img_url")), WbiKeyFromUrl(Text(img, "sub_url"))};
  // Both keys are tried out together here, so a caller never receives a pair that gives no mixing
  // key.
  if (WbiMixingKey(keys.img, keys.sub).empty())
    return std::nullopt;
  return keys;
}

std::string BuildNavUrl(std::string_view webApi) {
  return std::string(webApi) + "/x/web-interface/nav";
}

std::string BuildSpaceSearchUrl(std::string_view webApi, std::uint64_t mid,
                                std::string_view mixingKey, std::int64_t wts) {
  // A further parameter belongs in this list and not at the end of the finished address, so that
  // the signature covers it.
  const QueryParams params = {
      {"mid", std::to_string(mid)}, {"ps", "30"}, {"pn", "1"}, {"order", "pubdate"}};
  return std::string(webApi) + "/x/space/wbi/arc/search?" + WbiSignedQuery(params, mixingKey, wts);
}

std::string BuildRelationUrl(std::string_view webApi, std::uint64_t mid) {
  return std::string(webApi) + "/x/relation/stat?vmid=" + std::to_string(mid);
}

void ReadSpaceSearch(const HttpReply &reply, UploaderCheck &check, bool *voucher) {
  simdjson::dom::parser parser;
  element json, data, list, vlist, found;
  const std::optional<std::int64_t> code =
      Parse(reply.body, parser, json) ? Int(json, "code") : std::nullopt;
  // Written before any return, so the caller gets a definite value for every reply: false when the
  // body has no readable code.
  if (voucher != nullptr)
    *voucher = code && Member(json, "data", data) && Member(data, "v_voucher", found);
  // Comes before the test for a missing code because a refusal may be recognised by its HTTP
  // status alone, with a body that is not JSON. The code is then reported as 0 and the message
  // stays empty.
  if (IsRefusal(reply.status, code)) {
    check.kind = UploaderCheck::Kind::kFailed;
    check.failure = Failure(FailureKind::kRefused, reply.status, code.value_or(0),
                            code ? Text(json, "message") : std::string());
    return;
  }
  if (!code) {
    check.kind = UploaderCheck::Kind::kFailed;
    check.failure = Failure(FailureKind::kUnreadable, reply.status);
    return;
  }
  if (*code != 0) {
    // Any code other than 0 and -404 that IsRefusal let through counts as hidden.
    check.kind = *code == -404 ? UploaderCheck::Kind::kUnknown : UploaderCheck::Kind::kHidden;
    check.code = *code;
    check.message = Text(json, "message");
    return;
  }
  simdjson::dom::array entries;
  if (!Member(json, "data", data) || !Member(data, "list", list) || !Member(list, "vlist", vlist) ||
      vlist.get_array().get(entries) != simdjson::SUCCESS) {
    check.kind = UploaderCheck::Kind::kFailed;
    check.failure = Failure(FailureKind::kUnreadable, reply.status);
    return;
  }
  // An empty list is still an answer. Earlier videos are dropped only here; the failing paths
  // above leave them in place, so read `kind` before `videos`.
  check.kind = UploaderCheck::Kind::kAnswered;
  check.videos.clear();
  for (const element entry : entries) {
    const std::optional<std::int64_t> aid = Int(entry, "aid");
    // An entry without a positive id is skipped and the rest are kept; a negative one would turn
    // into a huge number in the unsigned field.
    if (!aid || *aid <= 0)
      continue;
    UploadedVideo video;
    video.aid = std::uint64_t(*aid);
    video.title = Text(entry, "title");
    video.author = Text(entry, "author");
    video.created = Int(entry, "created").value_or(0);
    // Takes the first author that is not empty and keeps a name `check` already had. It must run
    // before the move below empties `video`.
    if (check.name.empty())
      check.name = video.author;
    check.videos.push_back(std::move(video));
  }
}

std::optional<FollowerCounts> ParseRelationStat(std::string_view body) {
  simdjson::dom::parser parser;
  element json, data;
  // A missing code compares unequal to 0, so it fails just as an error code does.
  if (!Parse(body, parser, json) || Int(json, "code") != 0 || !Member(json, "data", data))
    return std::nullopt;
  const std::optional<std::int64_t> followers = Int(data, "follower");
  if (!followers)
    return std::nullopt;
  // The follower count is required, while a missing following count becomes 0.
  return FollowerCounts{*followers, Int(data, "following").value_or(0)};
}

std::optional<VideoOwner> ParseVideoOwner(std::string_view body) {
  simdjson::dom::parser parser;
  element json, data, owner;
  if (!Parse(body, parser, json) || Int(json, "code") != 0 || !Member(json, "data", data) ||
      !Member(data, "owner", owner))
    return std::nullopt;
  const std::optional<std::int64_t> mid = Int(owner, "mid");
  // Zero is refused as well, in line with ParseUploaderText, where 0 means that no uploader was
  // named.
  if (!mid || *mid <= 0)
    return std::nullopt;
  return VideoOwner{std::uint64_t(*mid), Text(owner, "name")};
}

} // namespace vexmoor
