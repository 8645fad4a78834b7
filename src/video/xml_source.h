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

/// What a reply text (code page 936) says: "no such doc" gives kUnknown with
/// code 0; "<play>" gives kFigures (texts in UTF-8, figures as numbers where
/// they are whole numbers of 64 bits); anything else kFailed, kSiteError with
/// the reply's <code> and <error> when it has them, else kUnreadable.
QueryOutcome ReadViewReply(std::string_view reply);

/// One GET a query, one fresh connection each.
class XmlViewSource final : public VideoSource {
public:
  explicit XmlViewSource(SiteSettings settings, HttpOptions options = HttpDownloadOptions());

  /// Sends `entry` (code page 936) unchanged as the id.
  QueryOutcome Query(std::string_view entry) override;
  void Cancel() override;
  HttpClient &Client() { return m_client; }

private:
  SiteSettings m_settings;
  HttpClient m_client;
};

} // namespace vexmoor
