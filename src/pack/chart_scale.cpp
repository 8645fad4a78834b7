#include "pack/chart_scale.h"

#include "pack/palette_colours.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vexmoor::pack {

std::vector<double> ValueScale::Ticks() const {
  std::vector<double> ticks;
  for (double v = min; v <= max + step / 2; v += step)
    ticks.push_back(v);
  return ticks;
}

ValueScale NiceValueScale(double low, double high, bool withZero, bool floorAtZero) {
  if (high < low)
    std::swap(low, high);
  if (withZero) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  if (floorAtZero)
    low = std::max(low, 0.0);
  if (high - low < 1) {
    high = low + 1;
    // A flat line sits in the middle of the chart, unless that goes below zero.
    if (!withZero && (!floorAtZero || low >= 1))
      low -= 1;
  }
  const double raw = (high - low) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
  step = std::max(step, 1.0);
  ValueScale scale;
  scale.step = step;
  scale.min = std::floor(low / step) * step;
  scale.max = std::ceil(high / step) * step;
  // Room above and below a line, so that it does not run along the frame.
  if (!withZero) {
    if (scale.max == high)
      scale.max += step;
    if (scale.min == low && low != 0)
      scale.min -= step;
  }
  if (floorAtZero)
    scale.min = std::max(scale.min, 0.0);
  return scale;
}

QString GroupDigits(double value, bool sign) {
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
  const QColor wanted = index == 0 ? palette.color(QPalette::Active, QPalette::Highlight)
                                   : kHues[(index - 1) % std::size(kHues)];
  return Readable(wanted, base, 3.0);
}

std::int64_t BucketLength(ChartBucket bucket) {
  return bucket == ChartBucket::kHour ? 3600 : 86400;
}

std::int64_t BucketStart(std::int64_t time, ChartBucket bucket, std::int64_t dayUtcOffset) {
  const std::int64_t length = BucketLength(bucket);
  const std::int64_t offset = bucket == ChartBucket::kHour ? 0 : dayUtcOffset;
  const std::int64_t shifted = time + offset;
  std::int64_t q = shifted / length;
  if (shifted % length != 0 && shifted < 0)
    --q;
  return q * length - offset;
}

} // namespace vexmoor::pack
