#pragma once

namespace vexmoor {

/// Queries every row again, in row order, and repaints the table once.
void RefreshAllVideos();

/// Queries the AV number in the edit box and appends a row when the site knows
/// it; tells the user otherwise. Clears the edit box last.
void AddVideo();

} // namespace vexmoor
