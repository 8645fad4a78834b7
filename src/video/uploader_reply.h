#pragma once

// The site's answers about an uploader: the keys of the nav interface, the
// space's list of videos and the follower counts. Pure: builds addresses and
// reads replies; the checks that ask live in the source.

#include "platform/http_client.h"
#include "video/query_outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// One video of an uploader's space list (texts UTF-8).
struct UploadedVideo {
  std::uint64_t aid = 0;
  std::string title;
  std::string author;
  std::int64_t created = 0; ///< when it was published, UTC seconds
  bool operator==(const UploadedVideo &) const = default;
};

/// What one check of an uploader came to.
struct UploaderCheck {
  enum class Kind {
    kAnswered, ///< `videos` (newest first) and, when the site gave them, the followers
    kUnknown,  ///< -404: the site knows no such uploader
    kHidden,   ///< the space hides its videos (code 53013), or another code the site gave
    kFailed,   ///< `failure` says why (a refusal included)
  };
  Kind kind = Kind::kFailed;
  std::uint64_t mid = 0;
  std::string name; ///< from the videos' author; empty when none was seen
  std::vector<UploadedVideo> videos;
  std::optional<std::int64_t> followers;
  std::optional<std::int64_t> following;
  std::int64_t code = 0; ///< kUnknown, kHidden: the site's code
  std::string message;   ///< kUnknown, kHidden: the site's message (UTF-8)
  QueryFailure failure;
};

/// The two keys of the nav reply: the file names of data.wbi_img.img_url and
/// .sub_url without extension, whatever the reply's code (a visitor without
/// a login gets -101 and the keys). nullopt when they are missing or short.
struct WbiKeyPair {
  std::string img;
  std::string sub;
};
std::optional<WbiKeyPair> ParseNavKeys(std::string_view body);

/// "<webApi>/x/web-interface/nav".
std::string BuildNavUrl(std::string_view webApi);
/// "<webApi>/x/space/wbi/arc/search?" followed by the signed query of
/// mid, ps=30, pn=1 and order=pubdate.
std::string BuildSpaceSearchUrl(std::string_view webApi, std::uint64_t mid,
                                std::string_view mixingKey, std::int64_t wts);
/// "<webApi>/x/relation/stat?vmid=<mid>".
std::string BuildRelationUrl(std::string_view webApi, std::uint64_t mid);

/// The space list's reply read into `check` (kind, videos, name, code): code 0
/// gives kAnswered, -404 kUnknown, a refusal kFailed kRefused, 53013 or any
/// other code kHidden, a reply that is not that JSON kFailed kUnreadable.
/// `voucher` is set when the reply carries data.v_voucher (the site asks for
/// a check of its own: the keys are asked again).
void ReadSpaceSearch(const HttpReply &reply, UploaderCheck &check, bool *voucher = nullptr);

/// data.follower and data.following of a code-0 relation reply.
struct FollowerCounts {
  std::int64_t followers = 0;
  std::int64_t following = 0;
};
std::optional<FollowerCounts> ParseRelationStat(std::string_view body);

/// The owner of a video from the view interface's reply: data.owner.mid and
/// .name; nullopt when the reply has none.
struct VideoOwner {
  std::uint64_t mid = 0;
  std::string name;
};
std::optional<VideoOwner> ParseVideoOwner(std::string_view body);

} // namespace vexmoor
