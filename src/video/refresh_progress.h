#pragma once

#include <functional>

namespace vexmoor {

/// Called by RefreshAllVideos after each row: rows done so far, rows in all.
/// Empty to remove.
void SetRefreshProgressHandler(std::function<void(int done, int total)> handler);

void NotifyRefreshProgress(int done, int total);

} // namespace vexmoor
