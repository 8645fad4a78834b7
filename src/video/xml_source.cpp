#include "video/xml_source.h"

#include "platform/codepage.h"
#include "text/cp936.h"
#include "text/extract.h"
#include "video/outcome_helpers.h"
#include "video/video_id.h"

#include <array>
#include <vector>

namespace vexmoor {

namespace {

// The first piece between two markers, and whether there was one.
bool First(std::string_view reply, const char *left, const char *right, std::string &out) {
  std::vector<std::string> pieces;
  ExtractAllBetween(reply, left, right, pieces);
  if (pieces.empty())
    return false;
  out = std::move(pieces.front());
  return true;
}

struct FigureElement {
  const char *left;
  const char *right;
  FigureKind kind;
};

constexpr std::array<FigureElement, 5> kFigureElements{{
    {"<play>", "</play>", FigureKind::kPlays},
    {"<video_review>", "</video_review>", FigureKind::kDanmaku},
    {"<review>", "</review>", FigureKind::kComments},
    {"<favorites>", "</favorites>", FigureKind::kFavourites},
    {"<coins>", "</coins>", FigureKind::kCoins},
}};

// A reply that is no video's record: the site's code and message when it
// gives them.
QueryOutcome NotARecord(std::string_view reply) {
  std::string code, error;
  if (!First(reply, "<code>", "</code>", code) || code.empty())
    return FailedOutcome(FailureKind::kUnreadable);
  First(reply, "<error>", "</error>", error);
  return FailedOutcome(FailureKind::kSiteError, 0, WholeNumber(code).value_or(0),
                       Cp936ToUtf8(error));
}

} // namespace

std::string BuildViewUrl(const SiteSettings &settings, std::string_view avNumber) {
  std::string url = "http://";
  url += settings.apiHost;
  url += "/view?type=xml&appkey=";
  url += settings.appKey;
  url += "&id=";
  // The AV text is the user's: bytes that could end the request line or start
  // a header (CR, LF, space...) are percent-encoded; '&' and '#' keep their
  // meaning, so the site reads back exactly what was typed.
  url += EncodeForRequestTarget(avNumber);
  return url;
}

std::string Utf8ToGbk(const ByteSet &bytes) {
  if (bytes.empty())
    return {};
  std::string text = Utf8ToCp936(bytes);
  if (auto zero = text.find('\0'); zero != std::string::npos)
    text.resize(zero);
  return text;
}

std::string DecodeViewReply(ByteSet bytes) {
  // Everything after a zero byte counts as missing.
  if (auto zero = bytes.find('\0'); zero != ByteSet::npos)
    bytes.resize(zero);
  return Utf8ToGbk(bytes);
}

std::string FetchVideoXml(std::string_view avNumber, HttpClient &client,
                          const SiteSettings &settings) {
  return DecodeViewReply(HttpDownload(BuildViewUrl(settings, avNumber), client));
}

bool IsUnknownVideo(std::string_view reply) { return Cp936Contains(reply, "no such doc"); }

bool HasPlayCount(std::string_view reply) { return Cp936Contains(reply, "<play>"); }

QueryOutcome ReadViewReply(std::string_view reply, ViewReplyUse use) {
  if (IsUnknownVideo(reply))
    return UnknownOutcome(0, "no such doc");
  // The add's own test is case-sensitive; the elements are found in any case.
  if (use == ViewReplyUse::kAdd && !HasPlayCount(reply))
    return NotARecord(reply);
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kFigures;
  VideoFigures &video = outcome.video;
  video.wholeRecord = true;
  std::string piece;
  video.hasTitle = First(reply, "<title>", "</title>", piece);
  video.title = Cp936ToUtf8(piece);
  piece.clear();
  video.hasUploader = First(reply, "<author>", "</author>", piece);
  video.uploader = Cp936ToUtf8(piece);
  bool found = video.hasTitle || video.hasUploader;
  for (const FigureElement &element : kFigureElements) {
    piece.clear();
    if (!First(reply, element.left, element.right, piece))
      continue;
    found = true;
    const Figure figure = FigureOf(Cp936ToUtf8(piece));
    if (!IsReadableFigure(figure))
      return FailedOutcome(FailureKind::kUnreadable);
    video.figures[static_cast<std::size_t>(element.kind)] = figure;
  }
  if (!found)
    return NotARecord(reply);
  return outcome;
}

XmlViewSource::XmlViewSource(SiteSettings settings, HttpOptions options)
    : m_settings(std::move(settings)), m_client(std::move(options)) {}

QueryOutcome XmlViewSource::Query(std::string_view entry) { return Ask(entry, ViewReplyUse::kAdd); }

QueryOutcome XmlViewSource::QueryRow(std::string_view entry) {
  return Ask(entry, ViewReplyUse::kRefresh);
}

QueryOutcome XmlViewSource::Ask(std::string_view entry, ViewReplyUse use) {
  HttpReply reply = HttpDownloadReply(BuildViewUrl(m_settings, entry), m_client);
  const bool whole = reply.Ok();
  const long status = reply.status;
  // A body cut midway still counts: the bytes so far are the reply;
  // one over the size limit does not.
  if (reply.error == HttpError::kTooLarge || reply.error == HttpError::kCancelled)
    reply.body.clear();
  const std::string text = DecodeViewReply(reply.body);
  if (text.empty() && !whole)
    return TransportFailure(reply);
  QueryOutcome outcome = ReadViewReply(text, use);
  if (outcome.kind == QueryOutcome::Kind::kFailed) {
    if (!whole)
      return TransportFailure(reply);
    if (text.empty())
      return FailedOutcome(FailureKind::kNoReply, status);
    outcome.failure.httpStatus = status;
  }
  if (outcome.kind == QueryOutcome::Kind::kFigures) {
    const VideoReference reference = ParseVideoText(entry);
    if (reference.kind == VideoReference::Kind::kAv)
      outcome.video.aid = reference.av;
  }
  return outcome;
}

void XmlViewSource::Cancel() { m_client.Cancel(); }

} // namespace vexmoor
