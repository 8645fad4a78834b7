#pragma once

// The chart window's arithmetic: the value axis's ticks, its labels, the
// colours of its series and the buckets of its bars.

#include "pack/chart_window.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace vexmoor::pack {

/// Round ticks from `min` to `max`, `step` apart.
struct ValueScale {
  double min = 0, max = 1, step = 1;
  std::vector<double> Ticks() const;
};

/// About five whole-number ticks over low..high. `withZero`: zero is inside
/// (bars stand on it); `floorAtZero`: nothing below zero (totals).
/// `smallestStep`: ticks are never closer than this.
ValueScale NiceValueScale(double low, double high, bool withZero, bool floorAtZero,
                          double smallestStep = 1.0);

/// What the value axis of the totals shows: the figures, their logarithm (a
/// small line and a large one both keep their shape), or each series'
/// change in percent since its first point in the range.
enum class ChartValueMode { kLinear, kLog, kRelative };

/// Where `value` is drawn in `mode`; `start` is the series' first value in
/// the range (a start of zero counts from one).
double PlottedValue(ChartValueMode mode, double value, double start);

/// The value axis over plotted values low..high: its ends and its labelled ticks.
struct ValueTicks {
  double min = 0, max = 1;
  std::vector<std::pair<double, QString>> ticks;
};
/// kLinear: NiceValueScale's ticks with grouped digits (`bars`: around zero,
/// else never below it); kLog: 1, 2 and 5 times the powers of ten, labelled
/// with the figures; kRelative: round percentages with a sign ("+12.5%").
ValueTicks ValueAxisTicks(ChartValueMode mode, double low, double high, bool bars);

/// A change in percent with a sign and the decimals `step` needs: "+12.5%".
QString Percent(double value, double step = 0.1);

/// A whole number with its digits grouped in threes: "74,155,187"; `sign`
/// puts "+" before a positive one.
QString GroupDigits(double value, bool sign = false);

/// The colour of series `index`, readable on the palette's base: the first
/// is the palette's highlight, the others hues far from each other.
QColor SeriesColour(const QPalette &palette, int index);

/// The start (UTC seconds) of the bucket holding `time`, and its length.
std::int64_t BucketStart(std::int64_t time, ChartBucket bucket, std::int64_t dayUtcOffset);
std::int64_t BucketLength(ChartBucket bucket);

} // namespace vexmoor::pack
