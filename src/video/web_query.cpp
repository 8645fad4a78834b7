#include "video/web_query.h"

#include "window/controls.h"
#include "window/texts.h"
#include "platform/codepage.h"
#include "platform/settings.h"
#include "video/video_id.h"

#include <nlohmann/json.hpp>

namespace vexmoor {

namespace {

using Json = nlohmann::json;

constexpr char kReferer[] = "https://www.bilibili.com/";

// A string of the reply in code page 936, cut at a zero character.
std::string Cp936Of(const std::string &utf8) {
  return Utf8ToCp936(std::string_view(utf8).substr(0, utf8.find('\0')));
}

const Json *Member(const Json &object, const char *name) {
  if (!object.is_object())
    return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A figure: a whole number as decimal text, a string (a hidden figure such as
// "--") as it comes; false for anything else.
bool Figure(const Json *value, std::string &out) {
  if (value == nullptr)
    return false;
  if (value->is_number_unsigned()) {
    out = std::to_string(value->get<std::uint64_t>());
    return true;
  }
  if (value->is_number_integer()) {
    out = std::to_string(value->get<std::int64_t>());
    return true;
  }
  if (value->is_string()) {
    out = Cp936Of(value->get_ref<const std::string &>());
    return true;
  }
  return false;
}

bool Text(const Json *value, std::string &out) {
  if (value == nullptr || !value->is_string())
    return false;
  out = Cp936Of(value->get_ref<const std::string &>());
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

std::string NoReply(const WebReply &reply) { return texts::kNoReply + "(" + reply.error + ")"; }

bool IsUnknownCode(std::int64_t code) {
  return code == -404 || code == 62002 || code == 62004 || code == 62012;
}

} // namespace

std::string BuildWebViewUrl(std::uint64_t av) {
  return CurrentSettings().webApi + "/x/web-interface/view?aid=" + std::to_string(av);
}

WebReply DownloadWeb(const std::string &url) { return WebGet(url, kReferer); }

WebOutcome ParseWebReply(std::string_view body) {
  const Json reply = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  const Json *code = Member(reply, "code");
  if (code == nullptr || !code->is_number_integer())
    return Failed(texts::kBadReply);
  const std::int64_t value = code->get<std::int64_t>();
  if (IsUnknownCode(value))
    return Unknown();
  if (value != 0) {
    std::string why = texts::kRefusedBySite + std::to_string(value);
    std::string message;
    if (Text(Member(reply, "message"), message) && !message.empty())
      why += ": " + message;
    return Failed(why);
  }

  // Only these paths are the video's own; ugc_season, pages and staff carry
  // titles and stats of other videos.
  const Json *data = Member(reply, "data");
  const Json *stat = data != nullptr ? Member(*data, "stat") : nullptr;
  const Json *owner = data != nullptr ? Member(*data, "owner") : nullptr;
  WebOutcome outcome;
  WebVideo &video = outcome.video;
  const Json *aid = data != nullptr ? Member(*data, "aid") : nullptr;
  if (aid == nullptr || !aid->is_number_integer() || aid->get<std::int64_t>() <= 0 ||
      stat == nullptr || owner == nullptr || !Text(Member(*data, "title"), video.cells[0]) ||
      !Figure(Member(*stat, "view"), video.cells[1]) ||
      !Figure(Member(*stat, "danmaku"), video.cells[2]) ||
      !Figure(Member(*stat, "reply"), video.cells[3]) ||
      !Figure(Member(*stat, "favorite"), video.cells[4]) ||
      !Figure(Member(*stat, "coin"), video.cells[5]) ||
      !Text(Member(*owner, "name"), video.cells[6]))
    return Failed(texts::kBadReply);
  video.aid = std::to_string(aid->get<std::int64_t>());
  outcome.kind = WebOutcome::Kind::kFilled;
  return outcome;
}

WebOutcome QueryVideoWeb(std::string_view text) {
  VideoReference reference = ParseVideoText(text);
  if (reference.kind == VideoReference::Kind::kShortLink) {
    // The redirect is read, not followed: only an address of the site counts.
    const WebReply hop = DownloadWeb(CurrentSettings().shortLinkBase + "/" + reference.shortCode);
    if (!hop.received)
      return Failed(NoReply(hop));
    if (hop.status >= 500)
      return Failed(texts::kBadReply + "(HTTP " + std::to_string(hop.status) + ")");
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
    outcome.why += "(HTTP " + std::to_string(reply.status) + ")";
  return outcome;
}

void FillVideoRowFromWeb(int row, const WebVideo &video) {
  constexpr std::array<int, 7> kColumns{1, 3, 4, 5, 6, 7, 8};
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    VideoTable.SetCellText(row, kColumns[i], video.cells[i]);
}

} // namespace vexmoor
