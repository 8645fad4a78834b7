#pragma once

// Uploaders named in the edit box: a space address of the site, or a MID
// written "UID:MID" or "mid:MID".

#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor {

/// The MID that `utf8` names: "UID:123", "uid:123", "mid:123" (spaces around
/// the parts allowed), or a space address anywhere in the text
/// ("space.bilibili.com/123", with or without scheme, with any path and
/// query after the number; the mobile "m.bilibili.com/space/123"). 0 when it
/// names none, or a number of more than 19 digits or above 2^63 - 1.
std::uint64_t ParseUploaderText(std::string_view utf8);

/// "https://space.bilibili.com/<mid>": the uploader's space page.
std::string UploaderSpaceUrl(std::uint64_t mid);

} // namespace vexmoor
