#pragma once

#include "video/site_settings.h"
#include "video/video_source.h"

#include <memory>

namespace vexmoor {

/// The source of the interface that `settings` names, with its own client.
std::unique_ptr<VideoSource> MakeVideoSource(const SiteSettings &settings);

} // namespace vexmoor
