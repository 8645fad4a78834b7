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

/// How increments are counted: per hour, or per day (see ChartSetup::dayUtcOffset).
enum class ChartBucket { kHour, kDay };

/// The points of figure `figure` (from 0) with from <= time <= to, thinned to
/// about `pixels` columns.
using ChartPointsSource = std::function<std::vector<ChartPoint>(int figure, std::int64_t from,
                                                                std::int64_t to, int pixels)>;
/// The increments of figure `figure` per bucket whose start lies in from..to,
/// in time order: a point's time is its bucket's start.
using ChartIncrementsSource = std::function<std::vector<ChartPoint>(
    int figure, std::int64_t from, std::int64_t to, ChartBucket bucket)>;

/// One line of a chart (one bar a bucket in the increments mode).
struct ChartSeries {
  std::string name; ///< UTF-8; the legend and the readout name the series by it
  ChartPointsSource points;
  ChartIncrementsSource increments; ///< none: no bars for this series
};

/// What a chart window shows. Texts are UTF-8.
struct ChartSetup {
  std::string key;                  ///< one window per key: opening it again raises it
  std::string caption;              ///< the window's title
  std::vector<std::string> figures; ///< selectable figures; the first is shown first
  /// Ranges: a label and a length in seconds, 0 for everything.
  std::vector<std::pair<std::string, std::int64_t>> ranges;
  std::string emptyText; ///< shown over the chart when a range has no points
  /// The lines, one a series; a legend names them when there are several.
  std::vector<ChartSeries> series;
  /// One unnamed series, used when `series` is empty.
  ChartPointsSource points;
  /// The first time there is anything to show, and the end of every range.
  std::function<std::pair<std::int64_t, std::int64_t>()> extent;
  /// The two modes' buttons. No incrementsText, or no series with
  /// increments: totals only, and no buttons.
  std::string totalsText, incrementsText;
  /// With several series, the value axis's other two ways ("ChartLog",
  /// "ChartRelative"): the figures' logarithm, and each series' change in
  /// percent since its first point in the range. None: not offered.
  std::string logText, relativeText;
  /// Ranges up to this long count increments per hour (UTC hours), longer
  /// ones per day.
  std::int64_t hourlyUpTo = 48 * 3600;
  /// Seconds east of UTC of the days that kDay counts: the days begin at
  /// midnight there, and the readout gives a bar's day as a date there.
  std::int64_t dayUtcOffset = 0;
};

/// Opens (or raises) a chart window, a top-level window named "ChartWindow"
/// centred over `owner` and closing with it (or on Escape): a figure box
/// ("ChartFigure"), the mode buttons ("ChartTotals", "ChartIncrements"), one
/// button per range ("ChartRange1"...), the chart ("ChartView", times in local
/// time; the value axis groups digits, and totals never go below zero) and
/// below it the series, time and value of the point under the pointer
/// ("ChartPointer"). A range longer than what there is to show starts where
/// that starts. Returns the window.
QWidget *OpenChartWindow(const WindowHost *owner, ChartSetup setup);

/// Asks every chart window open over `owner` for its points again (new
/// samples are in); how many there were.
int ReloadChartWindows(const WindowHost *owner);

} // namespace vexmoor::pack
