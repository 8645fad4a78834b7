#pragma once

// The chart window's arithmetic: the value axis's ticks, its labels, the
// colours of its series and the buckets of its bars.

#include "pack/chart_window.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <vector>

namespace vexmoor::pack {

/// Round ticks from `min` to `max`, `step` apart.
struct ValueScale {
  double min = 0, max = 1, step = 1;
  std::vector<double> Ticks() const;
};

/// About five whole-number ticks over low..high. `withZero`: zero is inside
/// (bars stand on it); `floorAtZero`: nothing below zero (totals).
ValueScale NiceValueScale(double low, double high, bool withZero, bool floorAtZero);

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
