#pragma once

#include "video/record.h"
#include "window/video_table.h"

#include <optional>

namespace vexmoor {

/// Sets the notes of a row of the table from its video's growth: beside each
/// figure its change over 24 hours, in its tooltip the changes since the
/// last refresh, over a day, a week and since the first sample. No growth
/// (history off, no video): no notes. Does not repaint.
void ShowRowGrowth(VideoTableControl &table, int row, const std::optional<RowGrowth> &growth);

} // namespace vexmoor
