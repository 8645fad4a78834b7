#pragma once

#include "watchlist/program_parts.h"

#include <string>
#include <vector>

namespace vexmoor {

/// Opens one chart window of the selected rows' videos: a line (or, in the
/// increments mode, bars) for each, a legend when there are several. The
/// window reads the history through a connection of its own, so that a
/// refresh writing on the worker never keeps it waiting. Tells the user when
/// there is no history.
void OpenSelectedVideoChart(ProgramParts &parts);

/// The history's keys (UTF-8 AV texts) and titles of the selected rows that
/// name a video, in the table's order.
struct ChartVideo {
  std::string av;
  std::string title; ///< UTF-8; may be empty
};
std::vector<ChartVideo> SelectedChartVideos(const ProgramParts &parts);

} // namespace vexmoor
