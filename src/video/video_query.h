#pragma once

// The XML query's routines as the window's commands call them
// today; the source itself is video/xml_source.h.

#include "platform/http.h"
#include "video/xml_source.h"

#include <string>
#include <string_view>

namespace vexmoor {

/// BuildViewUrl with CurrentSettings().
std::string BuildViewUrl(std::string_view avNumber);

/// Downloads one video's XML record over the shared client, off the calling
/// thread, and returns it in code page 936, cut at the first zero byte; the
/// empty text when nothing was received or the reply was over the size limit.
std::string FetchVideoXml(std::string_view avNumber);

/// Writes the reply's seven elements into columns 1 and 3 to 8 of the row of
/// VideoTable, from each element's first occurrence. An element missing from
/// the reply leaves its cell as it was. Does not repaint.
void FillVideoRow(int row, std::string_view reply);

} // namespace vexmoor
