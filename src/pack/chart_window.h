#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace vexmoor::pack {

class WindowHost;

struct ChartPoint {
  std::int64_t time = 0; ///< UTC seconds
  double value = 0;
};

/// What a chart window shows. Texts are CP936.
struct ChartSetup {
  std::string key;                  ///< one window per key: opening it again raises it
  std::string caption;              ///< the window's title
  std::vector<std::string> figures; ///< selectable figures; the first is shown first
  /// Ranges: a label and a length in seconds, 0 for everything.
  std::vector<std::pair<std::string, std::int64_t>> ranges;
  std::string emptyText; ///< shown over the chart when a range has no points
  /// The points of figure `figure` (from 0) with from <= time <= to, thinned
  /// to about `pixels` columns.
  std::function<std::vector<ChartPoint>(int figure, std::int64_t from, std::int64_t to, int pixels)>
      points;
  /// The first time there is anything to show, and the end of every range.
  std::function<std::pair<std::int64_t, std::int64_t>()> extent;
};

/// Opens (or raises) a chart window, a top-level window named "ChartWindow"
/// that closes with `owner`: a figure box ("ChartFigure"), one button per
/// range ("ChartRange1"...), the chart ("ChartView", times in local time)
/// and below it the time and value of the point under the pointer
/// ("ChartPointer"). Returns the window.
QWidget *OpenChartWindow(const WindowHost *owner, ChartSetup setup);

} // namespace vexmoor::pack
