#pragma once

#include "video/site_settings.h"
#include "video/video_source.h"

#include <memory>
#include <string>

namespace vexmoor {

/// The source of the interface that `settings` names, with its own client;
/// the JSON interface keeps its device ids in `cookieDirectory` (empty: none kept).
std::unique_ptr<VideoSource> MakeVideoSource(const SiteSettings &settings,
                                             std::string cookieDirectory = {});

} // namespace vexmoor
