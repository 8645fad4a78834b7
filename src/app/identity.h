#pragma once

#include "pack/application.h"
#include "pack/loop.h"

namespace vexmoor {

/// The embedded window icon (a Qt resource path).
inline constexpr const char *kIconImage = ":/assets/vexmoor.ico";

/// What the component pack shows of this program: its name, icon and logo,
/// the table's default font and the edit box's menu.
pack::ApplicationIdentity VexmoorIdentity();

/// "内存不足", caption "error", one button "确认".
pack::OutOfMemoryNotice VexmoorOutOfMemoryNotice();

} // namespace vexmoor
