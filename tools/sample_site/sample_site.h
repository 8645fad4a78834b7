#pragma once

#include "site_server/site_server.h"

#include <map>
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

/// The sample site's answers: the view interface at /view (a record per known
/// id, "no such doc" for any other id), the JSON interface at
/// /x/web-interface/view?aid=N (or bvid=), gzip-compressed for a client that
/// accepts it, with the error codes 62002, 62004, 62012, -352, -403 and -412
/// for the aids 62002, 62004, 62012, 352, 403 and 412 and -404 for any other
/// unknown aid, a small page per video at /video/avN, and short addresses
/// /<code> that redirect to the video's address. Every answered query of a
/// video makes its figures grow a little. Thread-safe.
class SampleSite {
public:
  explicit SampleSite(std::vector<SampleVideo> videos);

  Reply Answer(const Request &request);
  /// The view-interface record of a video whose figures are raised by `step`.
  static std::string RecordXml(const SampleVideo &video, long long step);
  /// The JSON interface's reply for a video, shaped like the site's own.
  static std::string ViewJson(const SampleVideo &video, long long step);
  /// The short-address code of a video (its BV id without "BV1").
  static std::string ShortCode(const std::string &id);
  /// The ids in the order of the data file.
  std::vector<std::string> Ids() const;

private:
  Reply AnswerJson(const Request &request);

  std::vector<SampleVideo> m_videos;
  std::mutex m_mutex;
  std::map<std::string, long long> m_queries; // per id
};

/// The request target with the appkey value hidden, and non-printable bytes escaped.
std::string MaskedTarget(std::string_view target);

} // namespace vexmoor::site
