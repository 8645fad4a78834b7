#pragma once

#include "watchlist/program_parts.h"
#include "watchlist/video_chart.h"

#include <string>

namespace vexmoor {

/// The table's right-click on a row (already selected): a menu of "打开页面",
/// "历史图表…", "导出CSV…" and "删除", each running its command on that row.
void OnVideoTableRightClick(ProgramParts &parts, int row, int screenX, int screenY);

/// Asks for a file and saves the history of every selected row there as CSV with a
/// byte-order mark; tells the user when that fails.
void ExportSelectedVideoHistory(ProgramParts &parts);

/// The file name offered for a video's CSV: "av" + AV text + "-history.csv".
std::string SuggestedCsvName(const std::string &avUtf8);

} // namespace vexmoor
