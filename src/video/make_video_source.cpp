/*
 * Chooses the concrete source by the settings' query interface: kXml gives the XML one, and any
 * other value the web one with default options.
 */
#include "video/make_video_source.h"

#include "video/web_source.h"
#include "video/xml_source.h"

namespace vexmoor {

std::unique_ptr<VideoSource> MakeVideoSource(const SiteSettings &settings,
                                             std::string cookieDirectory) {
  if (settings.queryInterface == QueryInterface::kXml)
    return std::make_unique<XmlViewSource>(settings);
  return std::make_unique<WebViewSource>(settings, WebSourceOptions(), std::move(cookieDirectory));
}

} // namespace vexmoor
