#pragma once

#include "platform/settings.h"
#include "video/video_source.h"

#include <memory>

namespace vexmoor {

/// A source over the per-thread downloads of platform/http and web_http,
/// until the sources with their own client take its place.
std::unique_ptr<VideoSource> MakeInterimSource(const Settings &settings);

} // namespace vexmoor
