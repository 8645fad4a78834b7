#include "video/video_query.h"

namespace vexmoor {

std::string BuildViewUrl(std::string_view avNumber) {
  return BuildViewUrl(CurrentSettings(), avNumber);
}

std::string FetchVideoXml(std::string_view avNumber) {
  return DecodeViewReply(HttpDownload(BuildViewUrl(avNumber)));
}

} // namespace vexmoor
