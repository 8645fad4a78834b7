#include "video/web_source.h"

#include "video/outcome_helpers.h"
#include "video/video_id.h"

#include <simdjson.h>

#include <array>
#include <limits>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr char kBrowserUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                     "(KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

// A string of the reply, cut at a zero character.
std::string Cut(std::string_view utf8) { return std::string(utf8.substr(0, utf8.find('\0'))); }

// The member of an object; false when `object` is no object or lacks it.
bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

// A figure: a whole number from 0 to kMaxFigure as a number, a string (a
// hidden figure such as "--") as its text; false for anything else, a
// negative or larger number included.
bool ReadFigure(const element &stat, const char *name, Figure &out) {
  element value;
  if (!Member(stat, name, value))
    return false;
  Figure figure;
  switch (value.type()) {
  case element_type::INT64:
    figure.value = value.get_int64().value_unsafe();
    break;
  case element_type::STRING:
    figure = FigureOf(Cut(value.get_string().value_unsafe()));
    break;
  default: // a number above the signed range among them
    return false;
  }
  if (!IsReadableFigure(figure))
    return false;
  out = std::move(figure);
  return true;
}

bool Text(const element &object, const char *name, std::string &out) {
  element value;
  std::string_view text;
  if (!Member(object, name, value) || value.get_string().get(text) != simdjson::SUCCESS)
    return false;
  out = Cut(text);
  return true;
}

bool IsHiddenCode(std::int64_t code) {
  return code == -404 || code == 62002 || code == 62004 || code == 62012 || code == -403;
}

QueryOutcome ReadReply(const element &reply, long status) {
  element code;
  std::int64_t value = 0;
  if (!Member(reply, "code", code) || code.type() != element_type::INT64 ||
      code.get_int64().get(value) != simdjson::SUCCESS)
    return FailedOutcome(IsRefusal(status, 0) ? FailureKind::kRefused : FailureKind::kUnreadable,
                         status);
  std::string message;
  Text(reply, "message", message);
  if (IsRefusal(status, value))
    return FailedOutcome(FailureKind::kRefused, status, value, message);
  if (IsHiddenCode(value))
    return UnknownOutcome(value, message);
  if (value != 0)
    return FailedOutcome(FailureKind::kSiteError, status, value, message);

  // Only these paths are the video's own; ugc_season, pages and staff carry
  // titles and stats of other videos.
  element data, stat, owner, aid;
  QueryOutcome outcome;
  VideoFigures &video = outcome.video;
  std::int64_t aidValue = 0;
  auto figure = [&video](FigureKind kind) -> Figure & {
    return video.figures[static_cast<std::size_t>(kind)];
  };
  if (!Member(reply, "data", data) || !Member(data, "aid", aid) ||
      aid.type() != element_type::INT64 || aid.get_int64().get(aidValue) != simdjson::SUCCESS ||
      aidValue <= 0 || !Member(data, "stat", stat) || !Member(data, "owner", owner) ||
      !Text(data, "title", video.title) || !ReadFigure(stat, "view", figure(FigureKind::kPlays)) ||
      !ReadFigure(stat, "danmaku", figure(FigureKind::kDanmaku)) ||
      !ReadFigure(stat, "reply", figure(FigureKind::kComments)) ||
      !ReadFigure(stat, "favorite", figure(FigureKind::kFavourites)) ||
      !ReadFigure(stat, "coin", figure(FigureKind::kCoins)) || !Text(owner, "name", video.uploader))
    return FailedOutcome(FailureKind::kUnreadable, status);
  // Likes and shares are not in the table: a reply without them still counts.
  ReadFigure(stat, "like", figure(FigureKind::kLikes));
  ReadFigure(stat, "share", figure(FigureKind::kShares));
  video.aid = static_cast<std::uint64_t>(aidValue);
  outcome.kind = QueryOutcome::Kind::kFigures;
  return outcome;
}

bool IsSiteAddress(VideoReference::Kind kind) { return kind == VideoReference::Kind::kAv; }

} // namespace

HttpOptions WebSourceOptions() {
  HttpOptions options;
  options.version = HttpOptions::Version::kHttp2;
  options.headers = {std::string("User-Agent: ") + kBrowserUserAgent,
                     "Accept: application/json, text/plain, */*",
                     "Referer: https://www.bilibili.com/"};
  options.acceptEncoding = true;
  options.cookies = true;
  return options;
}

std::string BuildWebViewUrl(const SiteSettings &settings, std::uint64_t av) {
  return settings.webApi + "/x/web-interface/view?aid=" + std::to_string(av);
}

bool IsRefusal(long httpStatus, std::int64_t code) {
  return httpStatus == 412 || httpStatus == 429 || code == -412 || code == -352 || code == -799 ||
         code == -509;
}

QueryOutcome ParseWebReply(std::string_view body, long httpStatus) {
  // A parser keeps its buffers; one per thread serves every usual reply, and
  // a rare large one gets its own so that its memory goes with it.
  constexpr std::size_t kKeptCapacity = 1 << 20;
  thread_local simdjson::dom::parser kept;
  simdjson::dom::parser large;
  simdjson::dom::parser &parser = body.size() <= kKeptCapacity ? kept : large;
  element reply;
  if (parser.parse(body.data(), body.size()).get(reply) != simdjson::SUCCESS)
    return FailedOutcome(
        IsRefusal(httpStatus, 0) ? FailureKind::kRefused : FailureKind::kUnreadable, httpStatus);
  return ReadReply(reply, httpStatus);
}

WebViewSource::WebViewSource(SiteSettings settings, HttpOptions options,
                             std::string cookieDirectory)
    : m_settings(std::move(settings)), m_client(std::move(options)),
      m_guest(m_settings, m_client, cookieDirectory), m_wbiKeys(cookieDirectory) {}

QueryOutcome WebViewSource::Query(std::string_view entry) {
  m_guest.Prepare();
  QueryOutcome outcome = Look(entry);
  if (outcome.kind == QueryOutcome::Kind::kFailed && outcome.failure.kind == FailureKind::kRefused)
    m_guest.Refused();
  return outcome;
}

QueryOutcome WebViewSource::Look(std::string_view entry) {
  VideoReference reference = ParseVideoText(entry);
  if (reference.kind == VideoReference::Kind::kShortLink) {
    // The redirect is read, not followed: only an address of the site counts.
    const std::optional<HttpReply> asked = m_guest.Ask(
        [&] { return m_client.Get(m_settings.shortLinkBase + "/" + reference.shortCode); });
    if (!asked)
      return FailedOutcome(FailureKind::kCancelled);
    const HttpReply &hop = *asked;
    if (!hop.Ok())
      return TransportFailure(hop);
    if (IsRefusal(hop.status, 0))
      return FailedOutcome(FailureKind::kRefused, hop.status);
    if (hop.status >= 500)
      return FailedOutcome(FailureKind::kUnreadable, hop.status);
    reference = hop.status >= 300 && hop.status < 400 ? ParseVideoText(hop.Header("Location"))
                                                      : VideoReference{};
  }
  if (!IsSiteAddress(reference.kind))
    return UnknownOutcome(-404, {});

  const std::optional<HttpReply> reply =
      m_guest.Ask([&] { return m_client.Get(BuildWebViewUrl(m_settings, reference.av)); });
  if (!reply)
    return FailedOutcome(FailureKind::kCancelled);
  if (!reply->Ok())
    return TransportFailure(*reply);
  return ParseWebReply(reply->body, reply->status);
}

void WebViewSource::Cancel() {
  m_guest.Cancel();
  m_client.Cancel();
}

} // namespace vexmoor
