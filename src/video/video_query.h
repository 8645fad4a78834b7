#pragma once

// The XML query's routines for one request at a time over the settings in
// force; the source itself is video/xml_source.h.

#include "platform/http.h"
#include "video/xml_source.h"

#include <string>
#include <string_view>

namespace vexmoor {

/// BuildViewUrl with CurrentSettings().
std::string BuildViewUrl(std::string_view avNumber);

/// Downloads one video's XML record over the shared client and returns it in code page 936, cut at
/// the first zero byte; the empty text when nothing was received or the reply was over the size
/// limit.
std::string FetchVideoXml(std::string_view avNumber);

} // namespace vexmoor
