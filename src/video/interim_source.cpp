/*
 * Answers a query for one video with downloads made inside the call, and sorts every result into
 * figures, unknown or failed. MakeInterimSource picks the class by the configured interface.
 * XmlSource sends the entry as it is and cuts the reply's fields out from between tags, in code
 * page 936. WebSource first reduces the entry to an AV number, through one redirect if it is a
 * short link, and then reads a JSON reply. XmlSource accepts a reply with fields missing, whereas
 * WebSource fails one that lacks a required field.
 */
#include "video/interim_source.h"

#include "platform/codepage.h"
#include "platform/http.h"
#include "platform/web_http.h"
#include "text/cp936.h"
#include "text/extract.h"
#include "video/video_id.h"

#include <simdjson.h>

#include <atomic>

namespace vexmoor {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

QueryOutcome Failed(FailureKind kind, long status = 0, std::int64_t code = 0,
                    std::string message = {}) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kFailed;
  outcome.failure = {kind, status, code, std::move(message)};
  return outcome;
}

QueryOutcome Unknown(std::int64_t code = 0, std::string message = {}) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kUnknown;
  outcome.code = code;
  outcome.message = std::move(message);
  return outcome;
}

// Eighteen digits always fit in 64 bits, so stoll cannot throw here. "1234" becomes a value; other
// text, such as "--", a signed number or nothing at all, is kept to be shown as it came.
Figure FigureOfText(const std::string &text) {
  Figure figure;
  if (!text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos)
    figure.value = std::stoll(text);
  else
    figure.shown = text;
  return figure;
}

class XmlSource final : public VideoSource {
public:
  explicit XmlSource(Settings settings) : m_settings(std::move(settings)) {}

  QueryOutcome Query(std::string_view entry) override {
    std::string url = "http://" + m_settings.apiHost + "/view?type=xml&appkey=" +
                      m_settings.appKey + "&id=" + EncodeForRequestTarget(entry);
    ByteSet bytes = HttpDownload(url);
    // Nothing from the first NUL on is used, before or after the conversion. A reply that starts
    // with one becomes empty and is reported as no reply, like a failed download.
    if (auto zero = bytes.find('\0'); zero != ByteSet::npos)
      bytes.resize(zero);
    std::string reply = bytes.empty() ? std::string() : Utf8ToCp936(bytes);
    if (auto zero = reply.find('\0'); zero != std::string::npos)
      reply.resize(zero);
    if (reply.empty())
      return Failed(FailureKind::kNoReply);
    // Tested before the search for "<play>", which such a reply would otherwise fail and so count
    // as a failure instead of an unknown video.
    if (Cp936Contains(reply, "no such doc"))
      return Unknown();
    // Takes the first match only and returns it as UTF-8, while the searching is done on the code
    // page 936 text. It holds `reply` by reference, so `reply` must stay unchanged from here on.
    const auto first = [&reply](const char *left, const char *right) -> std::optional<std::string> {
      std::vector<std::string> pieces;
      ExtractAllBetween(reply, left, right, pieces);
      if (pieces.empty())
        return std::nullopt;
      return Cp936ToUtf8(pieces.front());
    };
    // "<play>" marks a reply with figures. Without it the reply must at least carry a "<code>" to
    // count as the site's own error; with neither it is unreadable.
    if (!Cp936Contains(reply, "<play>")) {
      const auto code = first("<code>", "</code>");
      if (!code)
        return Failed(FailureKind::kUnreadable);
      std::int64_t value = 0;
      // stoll throws on text that is no number or is out of range. The code then stays 0 and the
      // site's error text is still passed on.
      try {
        value = std::stoll(*code);
      } catch (...) {
      }
      return Failed(FailureKind::kSiteError, 0, value, first("<error>", "</error>").value_or(""));
    }
    QueryOutcome outcome;
    outcome.kind = QueryOutcome::Kind::kFigures;
    VideoFigures &video = outcome.video;
    video.title = first("<title>", "</title>").value_or("");
    video.uploader = first("<author>", "</author>").value_or("");
    // The order is that of the figures' indexes. The opening bracket is part of each tag, so
    // "<review>" does not match inside "<video_review>".
    const char *tags[kTableFigures][2] = {{"<play>", "</play>"},
                                          {"<video_review>", "</video_review>"},
                                          {"<review>", "</review>"},
                                          {"<favorites>", "</favorites>"},
                                          {"<coins>", "</coins>"}};
    // A missing tag leaves its figure empty and the others are still read.
    for (int f = 0; f < kTableFigures; ++f)
      if (auto text = first(tags[f][0], tags[f][1]))
        video.figures[std::size_t(f)] = FigureOfText(*text);
    return outcome;
  }
  void Cancel() override {}

private:
  Settings m_settings;
};

// Returns false both for a missing name and for a value that is no object, so callers need no type
// check of their own.
bool Member(const element &object, const char *name, element &out) {
  simdjson::dom::object members;
  return object.get_object().get(members) == simdjson::SUCCESS &&
         members.at_key(name).get(out) == simdjson::SUCCESS;
}

bool Text(const element &object, const char *name, std::string &out) {
  element value;
  std::string_view text;
  if (!Member(object, name, value) || value.get_string().get(text) != simdjson::SUCCESS)
    return false;
  out.assign(text.substr(0, text.find('\0')));
  return true;
}

// Unlike FigureOfText, this goes by the JSON type: 12 is a value, while "12" in quotes is kept as
// text. A fraction, a null or a whole number beyond the signed 64-bit range gives false.
bool FigureOf(const element &stat, const char *name, Figure &out) {
  element value;
  if (!Member(stat, name, value))
    return false;
  switch (value.type()) {
  case element_type::INT64:
    out.value = value.get_int64().value_unsafe();
    return true;
  case element_type::STRING:
    out.shown = std::string(value.get_string().value_unsafe());
    return true;
  default:
    return false;
  }
}

bool IsUnknownCode(std::int64_t code) {
  return code == -404 || code == 62002 || code == 62004 || code == 62012;
}

class WebSource final : public VideoSource {
public:
  explicit WebSource(Settings settings) : m_settings(std::move(settings)) {}

  QueryOutcome Query(std::string_view text) override {
    VideoReference reference = ParseVideoText(Cp936ToUtf8(text));
    if (reference.kind == VideoReference::Kind::kShortLink) {
      // Follows a single hop: the Location header is parsed as if the user had entered it, and one
      // that names another short link ends as unknown below.
      const WebReply hop = WebGet(m_settings.shortLinkBase + "/" + reference.shortCode, kReferer);
      if (!hop.received)
        return Failed(FailureKind::kNoReply, 0, 0, hop.error);
      // A server error says nothing about the video, so it is a failure and not an unknown video.
      if (hop.status >= 500)
        return Failed(FailureKind::kUnreadable, hop.status);
      reference = hop.status >= 300 && hop.status < 400 ? ParseVideoText(hop.Header("Location"))
                                                        : VideoReference{};
    }
    // Text that names no AV number is answered here, without asking the video interface.
    if (reference.kind != VideoReference::Kind::kAv)
      return Unknown();
    const WebReply reply = WebGet(
        m_settings.webApi + "/x/web-interface/view?aid=" + std::to_string(reference.av), kReferer);
    if (!reply.received)
      return Failed(FailureKind::kNoReply, 0, 0, reply.error);
    return Read(reply);
  }
  void Cancel() override {}

private:
  static constexpr const char *kReferer = "https://www.bilibili.com/";

  // The elements point into m_parser's document, which the next parse replaces. Text and FigureOf
  // copy strings into the outcome, so nothing returned depends on the parser, but two queries must
  // not run on one source at once.
  QueryOutcome Read(const WebReply &reply) {
    element root, code, data, stat, owner, aid;
    std::int64_t value = 0;
    // The body's code decides the outcome, whatever the HTTP status; the status is only passed
    // along in failures.
    if (m_parser.parse(reply.body.data(), reply.body.size()).get(root) != simdjson::SUCCESS ||
        !Member(root, "code", code) || code.get_int64().get(value) != simdjson::SUCCESS)
      return Failed(FailureKind::kUnreadable, reply.status);
    std::string message;
    Text(root, "message", message);
    // These codes are not 0 either, so this test has to come before the general one, which would
    // make them site errors.
    if (IsUnknownCode(value))
      return Unknown(value, message);
    if (value != 0)
      return Failed(FailureKind::kSiteError, reply.status, value, message);
    QueryOutcome outcome;
    VideoFigures &video = outcome.video;
    std::int64_t aidValue = 0;
    // In the order of the figures' indexes. Those below kTableFigures are required: without "view"
    // the whole reply is unreadable, while without "share" only that figure stays empty.
    const char *names[kFigureKinds] = {"view", "danmaku", "reply", "favorite",
                                       "coin", "like",    "share"};
    if (!Member(root, "data", data) || !Member(data, "aid", aid) ||
        aid.get_int64().get(aidValue) != simdjson::SUCCESS || aidValue <= 0 ||
        !Member(data, "stat", stat) || !Member(data, "owner", owner) ||
        !Text(data, "title", video.title) || !Text(owner, "name", video.uploader))
      return Failed(FailureKind::kUnreadable, reply.status);
    for (int f = 0; f < kFigureKinds; ++f)
      if (!FigureOf(stat, names[f], video.figures[std::size_t(f)]) && f < kTableFigures)
        return Failed(FailureKind::kUnreadable, reply.status);
    video.aid = std::uint64_t(aidValue);
    outcome.kind = QueryOutcome::Kind::kFigures;
    return outcome;
  }

  Settings m_settings;
  simdjson::dom::parser m_parser;
};

} // namespace

// Each source keeps its own copy of the settings, so a later change needs a new source to take
// effect.
std::unique_ptr<VideoSource> MakeInterimSource(const Settings &settings) {
  if (settings.queryInterface == QueryInterface::kXml)
    return std::make_unique<XmlSource>(settings);
  return std::make_unique<WebSource>(settings);
}

} // namespace vexmoor
