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
  /// How fast the plays rise, in thousandths of a play an hour (the data
  /// file's optional 16th field, plays an hour with up to three decimals);
  /// the other figures follow at fixed shares of it. 0: a still video.
  long long milliPlaysPerHour = 0;
};

/// A video's figures at a moment: the data file's, risen at its rate.
struct SampleFigures {
  long long play = 0;
  long long review = 0;      ///< comments
  long long videoReview = 0; ///< danmaku
  long long favorites = 0;
  long long coins = 0;
  long long likes = 0;
  long long shares = 0;
};

/// The figures of `video` `elapsed` seconds after the site began: each grows
/// by whole steps at its rate (plays at the video's, danmaku at 5/17 of it,
/// comments and likes 2/17, favourites 3/17, coins and shares 1/17), so the
/// same moment always gives the same figures, however often it is asked.
SampleFigures FiguresAt(const SampleVideo &video, std::int64_t elapsed);

/// Parses the tab-separated data file (15 fields, or 16 with the plays an
/// hour); '#' lines and empty lines are skipped.
/// nullopt, with the line and the fault in `error`, when a line is malformed.
std::optional<std::vector<SampleVideo>> ParseSampleVideos(std::string_view tsv,
                                                          std::string *error = nullptr);

/// How strictly the sample site treats its guests.
struct SampleSiteOptions {
  /// Figures (the JSON view and the batch) only for a request whose buvid3
  /// cookie is one the sample site hands out; HTTP 412 with an HTML page
  /// otherwise.
  bool requireCookie = false;
  /// For a minute after two requests came less than 0.5 s apart, the view and
  /// the batch answer code 0 with only data.v_voucher (a challenge, as the
  /// site's risk control does), and every other request HTTP 412.
  bool strict = false;
  /// The key a web ticket's request must be signed with.
  std::string ticketKey = "XgwSnGZ1p";
  /// JSON replies leave the connection open instead of asking to close it.
  bool keepAlive = false;
  /// The time that `strict` measures; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> now;
  /// The time the figures rise with, in UTC seconds; the system's when empty.
  std::function<std::int64_t()> wallNow;
  /// When the site began (UTC seconds), from which the figures have risen;
  /// empty: when it is made.
  std::optional<std::int64_t> startedAt;
  /// One more video of each uploader appears this often; none: only when published.
  std::optional<std::chrono::seconds> uploadEvery;
};

class SampleUploaders;

/// The site hides this video's play count: "--" in place of the number.
inline constexpr std::string_view kHiddenPlaysId = "170007";
inline constexpr std::string_view kDeviceIdPath = "/x/frontend/finger/spi";
inline constexpr std::string_view kBatchPath = "/medialist/gateway/base/resource/infos";
inline constexpr std::string_view kTicketPath = "/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket";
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
/// for 62002 or any unknown aid. The figures rise with time at each video's
/// rate (FiguresAt), not with the queries. A web ticket for a POST to
/// kTicketPath whose hexsign is the HMAC-SHA256 of "ts" and context[ts] under
/// the ticket key (-352 otherwise); a figure request carrying a bili_ticket
/// that is not one it gave out, or has run out, gets -352 too. Thread-safe.
class SampleSite {
public:
  explicit SampleSite(std::vector<SampleVideo> videos, SampleSiteOptions options = {});

  Reply Answer(const Request &request);
  /// The view-interface record of a video with these figures.
  static std::string RecordXml(const SampleVideo &video, const SampleFigures &figures);
  /// The JSON interface's reply for a video, shaped like the site's own.
  static std::string ViewJson(const SampleVideo &video, const SampleFigures &figures);
  /// The short-address code of a video (its BV id without "BV1").
  static std::string ShortCode(const std::string &id);
  /// The ids in the order of the data file.
  std::vector<std::string> Ids() const;
  /// Keeps when the site began in `path` (a line "started_at TAB seconds"):
  /// read when it is there, written now otherwise, so that a restarted site
  /// goes on from the figures it had reached. False, with why, when the file
  /// is there but does not read.
  bool KeepStateIn(std::string path, std::string *error = nullptr);
  /// The batch interface's entry for a video.
  static std::string BatchEntryJson(const SampleVideo &video, const SampleFigures &figures);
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
  Reply AnswerTicket(const Request &request);
  /// -352 for a figure request with a bili_ticket not its own, or run out.
  std::optional<Reply> RefuseTicket(const Request &request);
  /// While a burst's ban lasts: the view and the batch a challenge, the rest
  /// HTTP 412; nullopt when the request may pass.
  std::optional<Reply> RefuseBurst(const Request &request);
  bool HoldsDeviceCookie(const Request &request) const;
  bool Banned();
  /// HTTP 412 with an HTML page that names `why` in a comment (for the log).
  static Reply Refusal(std::string_view why);
  /// The video's figures now.
  SampleFigures Now(const SampleVideo &video) const;

  std::vector<SampleVideo> m_videos;
  SampleSiteOptions m_options;
  std::mutex m_mutex;
  std::int64_t m_startedAt = 0;
  std::uint64_t m_devices = 0; // ids handed out
  std::optional<std::chrono::steady_clock::time_point> m_lastRequest;
  std::chrono::steady_clock::time_point m_bannedUntil;
  std::unique_ptr<SampleUploaders> m_uploaders;
};

/// Whether `ticket` is a bili_ticket that a sample site hands out, lasting
/// until after `now` (UTC seconds).
bool IsSampleTicket(std::string_view ticket, std::int64_t now);

/// The request target with the appkey value hidden, and non-printable bytes escaped.
std::string MaskedTarget(std::string_view target);

} // namespace vexmoor::site
