/*
 * Turns a range of values into axis ends and labelled ticks, a value into its place on the axis,
 * and a time into the start of its bucket. ValueAxisTicks() chooses the path: lines in log mode go
 * to LogTicks(), the rest through NiceValueScale(), whose ticks Percent() or GroupDigits() then
 * labels. The low and high it takes are plotted values, so in log mode they are exponents from
 * PlottedValue(), and the labels turn them back into figures. Nothing here keeps changing state
 * between calls.
 */
#include "pack/chart_scale.h"

#include "pack/palette_colours.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vexmoor::pack {

std::vector<double> ValueScale::Ticks() const {
  std::vector<double> ticks;
  // Half a step of slack keeps the last tick when repeated addition has carried v slightly past
  // max.
  for (double v = min; v <= max + step / 2; v += step)
    ticks.push_back(v);
  return ticks;
}

ValueScale NiceValueScale(double low, double high, bool withZero, bool floorAtZero,
                          double smallestStep) {
  if (high < low)
    std::swap(low, high);
  if (withZero) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  if (floorAtZero)
    low = std::max(low, 0.0);
  // This also catches a high left below low by the floor at zero. Without a positive span,
  // log10(raw) below would not be finite. A flat 5 with floorAtZero becomes 4..6 here and, with
  // the room added further down, an axis of 3..7.
  if (high - low < smallestStep) {
    high = low + smallestStep;
    // A flat line sits in the middle of the chart, unless that goes below zero.
    if (!withZero && (!floorAtZero || low >= 1))
      low -= smallestStep;
  }
  // A fifth of the span is rounded up to 1, 2, 5 or 10 times a power of ten: 0..870 gives raw 174,
  // norm 1.74 and a step of 200, hence an axis of 0..1000.
  const double raw = (high - low) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
  step = std::max(step, smallestStep);
  ValueScale scale;
  scale.step = step;
  scale.min = std::floor(low / step) * step;
  scale.max = std::ceil(high / step) * step;
  // Room above and below a line, so that it does not run along the frame.
  if (!withZero) {
    // 200..800 has a step of 200 and both ends on a tick, so it grows to 0..1000. A low of exactly
    // zero stays on the frame.
    if (scale.max == high)
      scale.max += step;
    if (scale.min == low && low != 0)
      scale.min -= step;
  }
  if (floorAtZero)
    scale.min = std::max(scale.min, 0.0);
  return scale;
}

double PlottedValue(ChartValueMode mode, double value, double start) {
  switch (mode) {
  case ChartValueMode::kLog:
    // Values below one are drawn at 0, which gives zero a place on the log axis; 1000 is drawn at
    // 3.
    return std::log10(std::max(value, 1.0));
  case ChartValueMode::kRelative: {
    // The base is at least one, so a start of zero does not divide by zero. A value of 150 from a
    // start of 100 gives 50.
    const double base = std::max(start, 1.0);
    return (std::max(value, 0.0) - base) / base * 100.0;
  }
  case ChartValueMode::kLinear:
    break;
  }
  return value;
}

QString Percent(double value, double step) {
  int decimals = 0;
  // One decimal for each tenfold the step lies below one, three at most: 0.05 gives two, 20 gives
  // none. Comparing with 0.999 absorbs the rounding of the multiplications.
  for (double s = step; decimals < 3 && s < 0.999; s *= 10)
    ++decimals;
  if (std::abs(value) < step / 1000)
    value = 0; // no "-0%"
  const QString text = QLocale(QLocale::English).toString(value, 'f', decimals) + "%";
  return value > 0 ? "+" + text : text;
}

namespace {

// 1, 2 and 5 times the powers of ten over low..high (in log10), and the
// nearest of them outside on each side; decades alone over a wide span.
ValueTicks LogTicks(double low, double high) {
  low = std::max(low, 0.0);
  high = std::max(high, low);
  const bool decadesOnly = high - low > 3;
  std::vector<double> marks;
  // The marks reach a power beyond both ends, so that there is one outside even a flat line.
  for (int power = int(std::floor(low)) - 1; power <= int(std::ceil(high)) + 1; ++power)
    for (double times : {1.0, 2.0, 5.0})
      if (!decadesOnly || times == 1.0)
        marks.push_back(power + std::log10(times));
  // The ends: the last mark at or below low, the first at or above high
  // (a flat line gets a mark's room above and below it).
  double min = marks.front(), max = marks.back();
  // For a flat line the mark on the line itself does not count: 100 (low and high both 2) gets the
  // marks of 50 and 200 as its ends.
  for (double m : marks)
    if (m <= low + 1e-9 && (m < low - 1e-9 || high > low))
      min = m;
  for (auto it = marks.rbegin(); it != marks.rend(); ++it)
    if (*it >= high - 1e-9 && (*it > high + 1e-9 || high > low))
      max = *it;
  min = std::max(min, 0.0);
  ValueTicks ticks;
  ticks.min = min;
  ticks.max = std::max(max, min + std::log10(2.0));
  for (double m : marks)
    if (m >= ticks.min - 1e-9 && m <= ticks.max + 1e-9)
      ticks.ticks.emplace_back(m, GroupDigits(std::pow(10.0, m)));
  return ticks;
}

} // namespace

ValueTicks ValueAxisTicks(ChartValueMode mode, double low, double high, bool bars) {
  if (mode == ChartValueMode::kLog && !bars)
    return LogTicks(low, high);
  const bool relative = mode == ChartValueMode::kRelative && !bars;
  // Changes in percent may be negative and need fine steps. The figures keep steps of at least
  // one, because GroupDigits() rounds to whole numbers and closer ticks would repeat a label. Bars
  // get this linear axis whatever the mode.
  const ValueScale scale = relative ? NiceValueScale(low, high, false, false, 0.01)
                                    : NiceValueScale(low, high, bars, !bars);
  ValueTicks ticks;
  ticks.min = scale.min;
  ticks.max = scale.max;
  for (double tick : scale.Ticks())
    ticks.ticks.emplace_back(tick, relative ? Percent(tick, scale.step) : GroupDigits(tick));
  return ticks;
}

QString GroupDigits(double value, bool sign) {
  // The sign goes by the rounded number, so 0.4 gives "0" without a plus.
  const auto whole = qlonglong(std::llround(value));
  const QString text = QLocale(QLocale::English).toString(whole);
  return sign && whole > 0 ? QStringLiteral("+") + text : text;
}

QColor SeriesColour(const QPalette &palette, int index) {
  // Hues that stay apart for the colour-blind as well (Okabe and Ito's set).
  static const QColor kHues[] = {QColor(0xe6, 0x9f, 0x00), QColor(0x00, 0x9e, 0x73),
                                 QColor(0xcc, 0x79, 0xa7), QColor(0xd5, 0x5e, 0x00),
                                 QColor(0x56, 0xb4, 0xe9), QColor(0xf0, 0xe4, 0x42),
                                 QColor(0x00, 0x72, 0xb2)};
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  // Index 1 takes the first hue, and after the seven hues index 8 takes it again.
  const QColor wanted = index == 0 ? palette.color(QPalette::Active, QPalette::Highlight)
                                   : kHues[(index - 1) % std::size(kHues)];
  return Readable(wanted, base, 3.0);
}

std::int64_t BucketLength(ChartBucket bucket) {
  return bucket == ChartBucket::kHour ? 3600 : 86400;
}

std::int64_t BucketStart(std::int64_t time, ChartBucket bucket, std::int64_t dayUtcOffset) {
  const std::int64_t length = BucketLength(bucket);
  // Hours follow UTC; days are shifted so that they begin at midnight at the offset. With an
  // offset of 3600, 82800 (23:00 UTC) starts a new day.
  const std::int64_t offset = bucket == ChartBucket::kHour ? 0 : dayUtcOffset;
  const std::int64_t shifted = time + offset;
  std::int64_t q = shifted / length;
  // Division truncates towards zero, so a negative time inside a bucket needs one step down: -1
  // belongs to the hour starting at -3600.
  if (shifted % length != 0 && shifted < 0)
    --q;
  return q * length - offset;
}

} // namespace vexmoor::pack
