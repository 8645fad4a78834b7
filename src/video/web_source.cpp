#include "video/web_source.h"

#include "platform/browser_identity.h"
#include "video/batch_query.h"
#include "video/outcome_helpers.h"
#include "video/site_replies.h"
#include "video/video_id.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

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

QueryOutcome Refused(RefusalKind refusal, long status, std::int64_t code = 0,
                     std::string message = {}) {
  QueryOutcome outcome = FailedOutcome(FailureKind::kRefused, status, code, std::move(message));
  outcome.failure.refusal = refusal;
  return outcome;
}

// A reply that is no JSON of the site: a refusal by its status, else unreadable.
QueryOutcome NotJson(long status) {
  const RefusalKind refusal = RefusalOf(status, std::nullopt);
  return refusal != RefusalKind::kNone ? Refused(refusal, status)
                                       : FailedOutcome(FailureKind::kUnreadable, status);
}

QueryOutcome ReadReply(const element &reply, long status) {
  element code;
  std::int64_t value = 0;
  if (!Member(reply, "code", code) || code.type() != element_type::INT64 ||
      code.get_int64().get(value) != simdjson::SUCCESS)
    return NotJson(status);
  std::string message;
  Text(reply, "message", message);
  element data;
  const bool hasData = Member(reply, "data", data);
  if (const RefusalKind refusal = RefusalOf(status, value, hasData && IsChallenge(data));
      refusal != RefusalKind::kNone)
    return Refused(refusal, status, value, message);
  if (IsHiddenCode(value))
    return UnknownOutcome(value, message);
  if (value != 0)
    return FailedOutcome(FailureKind::kSiteError, status, value, message);

  // Only these paths are the video's own; ugc_season, pages and staff carry
  // titles and stats of other videos.
  element stat, owner, aid;
  QueryOutcome outcome;
  VideoFigures &video = outcome.video;
  std::int64_t aidValue = 0;
  auto figure = [&video](FigureKind kind) -> Figure & {
    return video.figures[static_cast<std::size_t>(kind)];
  };
  if (!hasData || !Member(data, "aid", aid) || aid.type() != element_type::INT64 ||
      aid.get_int64().get(aidValue) != simdjson::SUCCESS || aidValue <= 0 ||
      !Member(data, "stat", stat) || !Member(data, "owner", owner) ||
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
  // A young video is asked every round.
  element pubdate;
  if (Member(data, "pubdate", pubdate) && pubdate.type() == element_type::INT64)
    video.published = std::max<std::int64_t>(pubdate.get_int64().value_unsafe(), 0);
  outcome.kind = QueryOutcome::Kind::kFigures;
  return outcome;
}

bool IsSiteAddress(VideoReference::Kind kind) { return kind == VideoReference::Kind::kAv; }

} // namespace

HttpOptions WebSourceOptions() {
  HttpOptions options;
  options.version = HttpOptions::Version::kHttp2;
  // What a browser's fetch from one of the site's pages sends.
  options.headers = {std::string("User-Agent: ") + kBrowserUserAgent,
                     "Accept: application/json, text/plain, */*",
                     "Accept-Language: zh-CN,zh;q=0.9",
                     "Origin: https://www.bilibili.com",
                     "Referer: https://www.bilibili.com/",
                     "Sec-Fetch-Site: same-site",
                     "Sec-Fetch-Mode: cors",
                     "Sec-Fetch-Dest: empty"};
  options.acceptEncoding = true;
  options.cookies = true;
  return options;
}

std::string BuildWebViewUrl(const SiteSettings &settings, std::uint64_t av) {
  return settings.webApi + "/x/web-interface/view?aid=" + std::to_string(av);
}

bool IsRefusal(long httpStatus, std::int64_t code) {
  return RefusalOf(httpStatus, code) != RefusalKind::kNone;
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
    return NotJson(httpStatus);
  return ReadReply(reply, httpStatus);
}

WebViewSource::WebViewSource(SiteSettings settings, HttpOptions options,
                             std::string cookieDirectory)
    : m_settings(std::move(settings)), m_client(std::move(options)),
      m_guest(m_settings, m_client, cookieDirectory), m_wbiKeys(cookieDirectory) {}

QueryOutcome WebViewSource::Query(std::string_view entry) {
  // A text that names no video asks nothing, not even the device ids.
  const VideoReference::Kind named = ParseVideoText(entry).kind;
  if (named != VideoReference::Kind::kAv && named != VideoReference::Kind::kShortLink)
    return UnknownOutcome(-404, {});
  // While the site's pause lasts nothing is asked: the add says when it can be made.
  const Pacing &pacing = m_guest.pacing();
  const PaceTime now = PaceClock::now();
  if (pacing.backOff().count() > 0 && pacing.NextRoundAt() > now) {
    QueryOutcome paused = FailedOutcome(FailureKind::kRefused);
    paused.failure.retryAfter =
        std::chrono::ceil<std::chrono::seconds>(pacing.NextRoundAt() - now).count();
    return paused;
  }
  QueryOutcome outcome;
  if (std::optional<QueryFailure> stop = m_guest.Prepare()) {
    outcome.failure = std::move(*stop);
  } else {
    outcome = Look(entry);
  }
  if (outcome.kind == QueryOutcome::Kind::kFailed && outcome.failure.kind == FailureKind::kRefused)
    m_guest.Refused(outcome.failure.refusal);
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
    if (std::optional<QueryFailure> stop = StopBeforeReading(hop)) {
      QueryOutcome failed;
      failed.failure = std::move(*stop);
      return failed;
    }
    if (!hop.Ok())
      return TransportFailure(hop);
    reference = hop.status >= 300 && hop.status < 400 ? ParseVideoText(hop.Header("Location"))
                                                      : VideoReference{};
  }
  if (!IsSiteAddress(reference.kind))
    return UnknownOutcome(-404, {});

  const std::optional<HttpReply> reply =
      m_guest.Ask([&] { return m_client.Get(BuildWebViewUrl(m_settings, reference.av)); });
  if (!reply)
    return FailedOutcome(FailureKind::kCancelled);
  if (std::optional<QueryFailure> stop = StopBeforeReading(*reply)) {
    QueryOutcome failed;
    failed.failure = std::move(*stop);
    return failed;
  }
  if (!reply->Ok())
    return TransportFailure(*reply);
  QueryOutcome outcome = ParseWebReply(reply->body, reply->status);
  // The query named its video by the aid: a reply about another one (broken
  // or hostile) must not rename the row.
  if (outcome.kind == QueryOutcome::Kind::kFigures && outcome.video.aid != reference.av)
    return FailedOutcome(FailureKind::kUnreadable, reply->status, 0,
                         "the reply names av" + std::to_string(outcome.video.aid));
  return outcome;
}

void WebViewSource::Cancel() {
  m_guest.Cancel();
  m_client.Cancel();
}

} // namespace vexmoor
