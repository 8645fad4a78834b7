#pragma once

#include "platform/http.h"

#include <string>
#include <string_view>

namespace vexmoor {

/// "http://" + API host + "/view?type=xml&appkey=" + key + "&id=" + AV text,
/// the AV text made safe for a request target.
std::string BuildViewUrl(std::string_view avNumber);

/// Downloads one video's XML record and returns it in code page 936, cut at
/// the first zero byte; the empty text when nothing was received.
std::string FetchVideoXml(std::string_view avNumber);

/// UTF-8 bytes to code page 936, leniently; empty for an empty byte set.
std::string Utf8ToGbk(const ByteSet &bytes);

/// The site knows no such video: the reply contains "no such doc".
bool IsUnknownVideo(std::string_view reply);

/// The reply carries a play count: it contains "<play>".
bool HasPlayCount(std::string_view reply);

/// Writes the reply's seven elements into columns 1 and 3 to 8 of the row of
/// VideoTable, from each element's first occurrence. An element missing from
/// the reply leaves its cell as it was. Does not repaint.
void FillVideoRow(int row, std::string_view reply);

} // namespace vexmoor
