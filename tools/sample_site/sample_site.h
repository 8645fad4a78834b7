#pragma once

#include "site_server/site_server.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::site {

/// One video of the sample site, as its data file gives it (UTF-8).
struct SampleVideo {
  std::string id;
  std::string tid;
  std::string typeName;
  std::string title;
  std::string author;
  std::string mid;
  long long play = 0;
  long long review = 0;
  long long videoReview = 0;
  long long favorites = 0;
  long long coins = 0;
  std::string createdAt;
  std::string tag;
  bool upperCaseTags = false; ///< the record is written with <TITLE>, <PLAY>, ...
  std::string description;
};

/// Parses the tab-separated data file; '#' lines and empty lines are skipped.
/// nullopt, with the line and the fault in `error`, when a line is malformed.
std::optional<std::vector<SampleVideo>> ParseSampleVideos(std::string_view tsv,
                                                          std::string *error = nullptr);

/// How strictly the sample site treats its guests.
struct SampleSiteOptions {
  /// Figures (the JSON view and the batch) only for a request whose buvid3
  /// cookie is one the sample site hands out; HTTP 412 with an HTML page
  /// otherwise.
  bool requireCookie = false;
  /// Every request is refused with HTTP 412 for a minute after two came less
  /// than 0.5 s apart.
  bool strict = false;
  /// JSON replies leave the connection open instead of asking to close it.
  bool keepAlive = false;
  /// The time that `strict` measures; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> now;
  /// One more video of each uploader appears this often; none: only when published.
  std::optional<std::chrono::seconds> uploadEvery;
};

class SampleUploaders;

/// The site hides this video's play count: "--" in place of the number.
inline constexpr std::string_view kHiddenPlaysId = "170007";
inline constexpr std::string_view kDeviceIdPath = "/x/frontend/finger/spi";
inline constexpr std::string_view kBatchPath = "/medialist/gateway/base/resource/infos";
/// A batch names at most this many videos; more give code -400.
inline constexpr std::size_t kBatchLimit = 50;
inline constexpr std::chrono::milliseconds kBurstGap{500};
inline constexpr std::chrono::seconds kBanTime{60};
/// Why a refusal's page says it refused.
inline constexpr std::string_view kNoCookieMark = "no device cookie";
inline constexpr std::string_view kBannedMark = "banned for a burst";

/// The sample site's answers: the view interface at /view (a record per known
/// id, "no such doc" for any other id), the JSON interface at
/// /x/web-interface/view?aid=N (or bvid=), gzip-compressed for a client that
/// accepts it, with the error codes 62002, 62004, 62012, -352, -403 and -412
/// for the aids 62002, 62004, 62012, 352, 403 and 412 and -404 for any other
/// unknown aid, a small page per video at /video/avN, and short addresses
/// /<code> that redirect to the video's address. Device ids at
/// /x/frontend/finger/spi ({"code":0,"data":{"b_3":…,"b_4":…}}), a b_nut
/// cookie from / (HEAD or GET), and the batch interface at
/// /medialist/gateway/base/resource/infos?resources=<aid>:2,…: an entry per
/// known video in the order asked, one with attr 9 for the aid 62004, none
/// for 62002 or any unknown aid. Every answered query of a video makes its
/// figures grow a little. Thread-safe.
class SampleSite {
public:
  explicit SampleSite(std::vector<SampleVideo> videos, SampleSiteOptions options = {});

  Reply Answer(const Request &request);
  /// The view-interface record of a video whose figures are raised by `step`.
  static std::string RecordXml(const SampleVideo &video, long long step);
  /// The JSON interface's reply for a video, shaped like the site's own.
  static std::string ViewJson(const SampleVideo &video, long long step);
  /// The short-address code of a video (its BV id without "BV1").
  static std::string ShortCode(const std::string &id);
  /// The ids in the order of the data file.
  std::vector<std::string> Ids() const;
  /// Keeps how far each video's figures have grown in `path` (lines "id TAB
  /// queries"), read now and replaced after every answered query, so that a
  /// restarted site goes on from there. False, with why, when the file is
  /// there but does not read.
  bool KeepStateIn(std::string path, std::string *error = nullptr);
  /// The batch interface's entry for a video.
  static std::string BatchEntryJson(const SampleVideo &video, long long step);
  /// Whether `buvid3` is an id that a sample site hands out (any run of it).
  static bool IsDeviceId(std::string_view buvid3);
  /// The uploaders, their signed space lists and followers (uploaders.h).
  SampleUploaders &uploaders() { return *m_uploaders; }
  ~SampleSite();

private:
  Reply AnswerJson(const Request &request);
  Reply AnswerBatch(const Request &request);
  Reply AnswerDeviceIds(const Request &request);
  Reply AnswerHome(const Request &request);
  bool HoldsDeviceCookie(const Request &request) const;
  /// The refusal while a burst's ban lasts; nullopt when the request may pass.
  std::optional<Reply> RefuseBurst();
  /// HTTP 412 with an HTML page that names `why` in a comment (for the log).
  static Reply Refusal(std::string_view why);
  long long NextStep(const std::string &id);

  std::vector<SampleVideo> m_videos;
  SampleSiteOptions m_options;
  std::mutex m_mutex;
  std::map<std::string, long long> m_queries; // per id
  std::string m_stateFile;                    // empty: kept in memory only
  std::uint64_t m_devices = 0;                // ids handed out
  std::optional<std::chrono::steady_clock::time_point> m_lastRequest;
  std::chrono::steady_clock::time_point m_bannedUntil;
  std::unique_ptr<SampleUploaders> m_uploaders;
};

/// The request target with the appkey value hidden, and non-printable bytes escaped.
std::string MaskedTarget(std::string_view target);

} // namespace vexmoor::site
