#pragma once

// The sample site's uploaders: the nav interface with its two signing keys,
// the signed space list (a wrong or missing w_rid, or a wts more than five
// minutes off, gets -352), uploaders whose videos appear over time (15-digit
// aids), and follower counts that grow with every look.

#include "sample_site/sample_site.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::site {

inline constexpr std::string_view kNavPath = "/x/web-interface/nav";
inline constexpr std::string_view kSpaceSearchPath = "/x/space/wbi/arc/search";
inline constexpr std::string_view kRelationPath = "/x/relation/stat";
/// An uploader the site knows, whose space is hidden (code 53013).
inline constexpr std::uint64_t kHiddenSpaceMid = 53013;
/// How far `wts` may be from the site's time.
inline constexpr std::int64_t kWtsTolerance = 300;

/// One uploader of the sample site.
struct SampleUploader {
  std::uint64_t mid = 0;
  std::string name;
  long long followers = 0; ///< at the first look; each look adds `growth`
  long long growth = 0;
  std::vector<SampleVideo> videos; ///< oldest first; the first `shown` are visible at the start
  std::size_t shown = 0;
  std::vector<std::int64_t> created; ///< of the videos shown, UTC seconds
};

/// The uploaders in the code, their videos included.
std::vector<SampleUploader> DefaultSampleUploaders();

class SampleUploaders {
public:
  /// `uploadEvery`: one more video of each uploader appears this often (none: only
  /// by Publish). `now`: the site's wall clock in UTC seconds (the system's when empty).
  SampleUploaders(std::vector<SampleUploader> uploaders,
                  std::optional<std::chrono::seconds> uploadEvery = std::nullopt,
                  std::function<std::int64_t()> now = {});

  /// Every video of every uploader, shown yet or not: the view and the batch know them all.
  std::vector<SampleVideo> AllVideos() const;

  /// Answers the nav, the space list and the relation; nullopt for another path.
  std::optional<Reply> Answer(const Request &request, bool keepAlive);

  /// The next video of `mid` appears now; false when none is left.
  bool Publish(std::uint64_t mid);
  /// New keys: a signature made with the old ones gets -352.
  void RotateKeys();
  /// The space-list requests so far, and how many of them were refused (-352).
  int Searches() const;
  int RefusedSearches() const;

  /// The key pair in use: the file names of nav's img_url and sub_url.
  std::string ImgKey() const;
  std::string SubKey() const;

private:
  std::string NavJson() const;
  std::string SearchJson(const Request &request);
  std::string RelationJson(const Request &request);
  void CatchUp(); // the uploads that are due by now
  std::int64_t Now() const;

  mutable std::mutex m_mutex;
  std::vector<SampleUploader> m_uploaders;
  std::optional<std::chrono::seconds> m_uploadEvery;
  std::function<std::int64_t()> m_now;
  std::int64_t m_start = 0;
  std::int64_t m_lastUpload = 0;
  std::vector<long long> m_looks;
  int m_keys = 0;
  int m_searches = 0;
  int m_refused = 0;
};

} // namespace vexmoor::site
