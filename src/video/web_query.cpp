#include "video/web_query.h"

#include "pack/responsive_wait.h"
#include "platform/codepage.h"
#include "platform/settings.h"
#include "video/video_id.h"
#include "window/controls.h"
#include "window/texts.h"

#include <simdjson.h>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr char kReferer[] = "https://www.bilibili.com/";

// A string of the reply in code page 936, cut at a zero character.
std::string Cp936Of(std::string_view utf8) { return Utf8ToCp936(utf8.substr(0, utf8.find('\0'))); }

// The member of an object; false when `object` is no object or lacks it.
bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

// A figure: a whole number as decimal text, a string (a hidden figure such as
// "--") as it comes; false for anything else.
bool Figure(const element &stat, const char *name, std::string &out) {
  element value;
  if (!Member(stat, name, value))
    return false;
  switch (value.type()) {
  case element_type::INT64:
    out = std::to_string(value.get_int64().value_unsafe());
    return true;
  case element_type::UINT64:
    out = std::to_string(value.get_uint64().value_unsafe());
    return true;
  case element_type::STRING:
    out = Cp936Of(value.get_string().value_unsafe());
    return true;
  default:
    return false;
  }
}

bool Text(const element &object, const char *name, std::string &out) {
  element value;
  std::string_view text;
  if (!Member(object, name, value) || value.get_string().get(text) != simdjson::SUCCESS)
    return false;
  out = Cp936Of(text);
  return true;
}

WebOutcome Failed(std::string why) {
  WebOutcome outcome;
  outcome.kind = WebOutcome::Kind::kFailed;
  outcome.why = std::move(why);
  return outcome;
}

WebOutcome Unknown() {
  WebOutcome outcome;
  outcome.kind = WebOutcome::Kind::kUnknown;
  return outcome;
}

std::string NoReply(const WebReply &reply) {
  return texts::kNoReply + texts::kDetailOpen + reply.error + texts::kDetailClose;
}

std::string HttpStatus(long status) {
  return texts::kDetailOpen + "HTTP " + std::to_string(status) + texts::kDetailClose;
}

bool IsUnknownCode(std::int64_t code) {
  return code == -404 || code == 62002 || code == 62004 || code == 62012;
}

WebOutcome ReadReply(const element &reply) {
  element code;
  std::int64_t value = 0;
  if (!Member(reply, "code", code) || code.type() != element_type::INT64 ||
      code.get_int64().get(value) != simdjson::SUCCESS)
    return Failed(texts::kBadReply);
  if (IsUnknownCode(value))
    return Unknown();
  if (value != 0) {
    std::string why = texts::kRefusedBySite + std::to_string(value);
    std::string message;
    if (Text(reply, "message", message) && !message.empty())
      why += texts::kReasonSeparator + message;
    return Failed(why);
  }

  // Only these paths are the video's own; ugc_season, pages and staff carry
  // titles and stats of other videos.
  element data, stat, owner, aid;
  WebOutcome outcome;
  WebVideo &video = outcome.video;
  std::int64_t aidValue = 0;
  if (!Member(reply, "data", data) || !Member(data, "aid", aid) ||
      aid.type() != element_type::INT64 || aid.get_int64().get(aidValue) != simdjson::SUCCESS ||
      aidValue <= 0 || !Member(data, "stat", stat) || !Member(data, "owner", owner) ||
      !Text(data, "title", video.cells[0]) || !Figure(stat, "view", video.cells[1]) ||
      !Figure(stat, "danmaku", video.cells[2]) || !Figure(stat, "reply", video.cells[3]) ||
      !Figure(stat, "favorite", video.cells[4]) || !Figure(stat, "coin", video.cells[5]) ||
      !Text(owner, "name", video.cells[6]))
    return Failed(texts::kBadReply);
  video.aid = std::to_string(aidValue);
  outcome.kind = WebOutcome::Kind::kFilled;
  return outcome;
}

} // namespace

std::string BuildWebViewUrl(std::uint64_t av) {
  return CurrentSettings().webApi + "/x/web-interface/view?aid=" + std::to_string(av);
}

WebReply DownloadWeb(const std::string &url) {
  // Off the window's thread, so that the window stays alive meanwhile.
  return pack::RunOffThread([&url] { return WebGet(url, kReferer); });
}

WebOutcome ParseWebReply(std::string_view body) {
  // A parser keeps its buffers; one per thread serves every usual reply, and
  // a rare large one gets its own so that its memory goes with it.
  constexpr std::size_t kKeptCapacity = 1 << 20;
  thread_local simdjson::dom::parser kept;
  simdjson::dom::parser large;
  simdjson::dom::parser &parser = body.size() <= kKeptCapacity ? kept : large;
  element reply;
  if (parser.parse(body.data(), body.size()).get(reply) != simdjson::SUCCESS)
    return Failed(texts::kBadReply);
  return ReadReply(reply);
}

WebOutcome QueryVideoWeb(std::string_view text) {
  VideoReference reference = ParseVideoText(text);
  if (reference.kind == VideoReference::Kind::kShortLink) {
    // The redirect is read, not followed: only an address of the site counts.
    const WebReply hop = DownloadWeb(CurrentSettings().shortLinkBase + "/" + reference.shortCode);
    if (!hop.received)
      return Failed(NoReply(hop));
    if (hop.status >= 500)
      return Failed(texts::kBadReply + HttpStatus(hop.status));
    reference = hop.status >= 300 && hop.status < 400 ? ParseVideoText(hop.Header("Location"))
                                                      : VideoReference{};
    if (reference.kind != VideoReference::Kind::kAv)
      return Unknown();
  }
  if (reference.kind != VideoReference::Kind::kAv)
    return Unknown();

  const WebReply reply = DownloadWeb(BuildWebViewUrl(reference.av));
  if (!reply.received)
    return Failed(NoReply(reply));
  WebOutcome outcome = ParseWebReply(reply.body);
  if (outcome.kind == WebOutcome::Kind::kFailed && outcome.why == texts::kBadReply &&
      reply.status != 200)
    outcome.why += HttpStatus(reply.status);
  return outcome;
}

void FillVideoRowFromWeb(int row, const WebVideo &video) {
  constexpr std::array<int, 7> kColumns{1, 3, 4, 5, 6, 7, 8};
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    VideoTable.SetCellText(row, kColumns[i], video.cells[i]);
}

} // namespace vexmoor
