#pragma once

// The XML view interface as a source of video figures.

#include "platform/http.h"
#include "video/site_settings.h"
#include "video/video_source.h"

#include <string>
#include <string_view>

namespace vexmoor {

/// "http://" + API host + "/view?type=xml&appkey=" + key + "&id=" + AV text,
/// the AV text made safe for a request target.
std::string BuildViewUrl(const SiteSettings &settings, std::string_view avNumber);

/// UTF-8 bytes to code page 936, leniently; empty for an empty byte set.
std::string Utf8ToGbk(const ByteSet &bytes);

/// The reply bytes as text: cut at the first zero byte,
/// then code page 936.
std::string DecodeViewReply(ByteSet bytes);

/// Downloads one video's XML record over `client` and returns it in code page
/// 936, cut at the first zero byte; the empty text when nothing was received
/// (or the reply was over the size limit).
std::string FetchVideoXml(std::string_view avNumber, HttpClient &client,
                          const SiteSettings &settings);

/// The site knows no such video: the reply contains "no such doc".
bool IsUnknownVideo(std::string_view reply);

/// The reply carries a play count: it contains "<play>".
bool HasPlayCount(std::string_view reply);

/// Which command reads a reply.
enum class ViewReplyUse {
  kAdd,     ///< the add: a reply without "<play>" (in lower case, as written) adds nothing
  kRefresh, ///< a round: any of the seven elements makes the reply the video's record
};

/// What a reply text (code page 936) says: "no such doc" gives kUnknown with
/// code 0. Otherwise, for the add when it has "<play>" and for a refresh when
/// it holds any of the seven elements (tags in any case), kFigures: texts in
/// UTF-8, figures as numbers where they are whole numbers, an element the
/// reply lacks empty (`wholeRecord`). A figure below 0 or above kMaxFigure
/// makes it kUnreadable; any other reply is kFailed, kSiteError with the
/// reply's <code> and <error> when it has them, else kUnreadable.
QueryOutcome ReadViewReply(std::string_view reply, ViewReplyUse use = ViewReplyUse::kAdd);

/// One GET a query, one fresh connection each.
class XmlViewSource final : public VideoSource {
public:
  explicit XmlViewSource(SiteSettings settings, HttpOptions options = HttpDownloadOptions());

  /// Sends `entry` (code page 936) unchanged as the id; read as the add reads.
  QueryOutcome Query(std::string_view entry) override;
  /// As Query, read as a refresh reads.
  QueryOutcome QueryRow(std::string_view entry) override;
  void Cancel() override;
  HttpClient &Client() { return m_client; }

private:
  QueryOutcome Ask(std::string_view entry, ViewReplyUse use);

  SiteSettings m_settings;
  HttpClient m_client;
};

} // namespace vexmoor
