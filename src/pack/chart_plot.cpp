/*
 * Draws the chart's series as lines or as grouped bars over time and describes the point nearest
 * the pointer. Reload does the main work: it picks the time span and bucket, asks each series for
 * its points, keeps them in m_shown, and rebuilds the drawing and both axes from them. PointerAt
 * searches those same points, and shares Plotted and BarCentre with the drawing, so the marker
 * lands on what is drawn. Mode, bucket and points must therefore change together, through Reload.
 * Resized calls it again when the plot's width has changed enough.
 */
#include "pack/chart_scale.h"
#include "pack/chart_widget.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexmoor::pack {

namespace {

// The share of a bucket its bars fill: the rest keeps neighbouring buckets apart.
constexpr double kBarsWidth = 0.8;

// Qt's date-time axis counts milliseconds since the epoch; the points and buckets here are in
// seconds.
double Ms(double seconds) { return seconds * 1000.0; }

// A tick count, about five, that puts every tick on a bucket's edge.
int WholeBucketTicks(std::int64_t span, std::int64_t bucket) {
  // 24 hourly buckets give 5 ticks, as 24 divides by 4 intervals; 7 daily ones give 8 ticks, one
  // on each edge. For 11 buckets no choice fits and the result is 5.
  const std::int64_t buckets = span / bucket;
  for (int ticks : {5, 6, 4, 7, 8, 3})
    if (buckets % (ticks - 1) == 0)
      return ticks;
  return 5;
}

// The shortest span a chart shows: a history of a few samples still spreads
// over the width.
constexpr std::int64_t kShortestSpan = 600;

} // namespace

// Bars show their increments as they are, whatever the value mode. For lines the series' first
// shown value goes along, so Reload must set `start` before it calls this.
double ChartWidget::Plotted(std::size_t index, double value) const {
  if (m_barMode)
    return value;
  return PlottedValue(m_valueMode, value, m_shown[index].start);
}

void ChartWidget::Reload() {
  if (!m_setup.extent)
    return;
  const auto [first, last] = m_setup.extent();
  // A range index past the list, or a range of length 0, shows the whole history.
  const std::int64_t length =
      m_range < int(m_setup.ranges.size()) ? m_setup.ranges[m_range].second : 0;
  const std::int64_t to = last;
  // A history younger than the range is shown over its own span, not
  // squeezed against the range's end.
  const std::int64_t since = std::min(first, to - kShortestSpan);
  // With 2 days of history and a 30-day range, this starts at the first sample, not 30 days back.
  // A history of 300 seconds starts 600 seconds before its end.
  std::int64_t from = length > 0 ? std::max(to - length, since) : since;
  // Before the first layout the plot area has no useful width, so the view's width less 80 stands
  // in, and at least 100 is used.
  const int pixels =
      std::max(100, int(m_chart->plotArea().width() > 10 ? m_chart->plotArea().width()
                                                         : m_view->width() - 80));
  m_pixels = pixels;
  const int figure = m_figure->currentIndex();
  m_bucket = to - from <= m_setup.hourlyUpTo ? ChartBucket::kHour : ChartBucket::kDay;
  std::int64_t axisTo = to;
  // Bars need whole buckets at both ends: by the hour, 10:20 to 12:05 becomes 10:00 to 13:00.
  if (m_barMode) {
    from = BucketStart(from, m_bucket, m_setup.dayUtcOffset);
    axisTo = BucketStart(to, m_bucket, m_setup.dayUtcOffset) + BucketLength(m_bucket);
  }

  bool any = false;
  double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    Shown &shown = m_shown[i];
    const ChartSeries &series = m_setup.series[i];
    // Cleared first, so a series without a source for the current mode shows nothing instead of
    // its old points.
    shown.points.clear();
    if (!m_barMode && series.points)
      shown.points = series.points(figure, from, to, pixels);
    else if (m_barMode && series.increments)
      shown.points = series.increments(figure, from, to, m_bucket);
    shown.start = shown.points.empty() ? 0 : shown.points.front().value;
    for (const ChartPoint &p : shown.points) {
      low = std::min(low, Plotted(i, p.value));
      high = std::max(high, Plotted(i, p.value));
    }
    any = any || !shown.points.empty();
    if (m_barMode) {
      shown.line->clear();
      FillBars(i);
    } else {
      QList<QPointF> list;
      list.reserve(qsizetype(shown.points.size()));
      for (const ChartPoint &p : shown.points)
        list.append(QPointF(Ms(double(p.time)), Plotted(i, p.value)));
      shown.line->replace(list);
      // A line of one sample draws nothing: its point shows instead.
      shown.line->setPointsVisible(list.size() == 1);
      shown.bars->upperSeries()->clear();
      shown.bars->lowerSeries()->clear();
    }
    shown.line->setVisible(!m_barMode);
    shown.bars->setVisible(m_barMode);
  }
  ShowLegend();
  // The marker stood on a point of the old data, which has just been replaced.
  m_marker->clear();

  m_timeAxis->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(axisTo));
  m_timeAxis->setFormat(axisTo - from <= 2 * 86400 ? "MM-dd HH:mm" : "yyyy-MM-dd");
  m_timeAxis->setTickCount(m_barMode ? WholeBucketTicks(axisTo - from, BucketLength(m_bucket)) : 5);
  // Without points, low and high still hold their extreme starting values, which would give a
  // meaningless scale.
  if (!any)
    low = high = 0;
  const ValueTicks scale = ValueAxisTicks(m_valueMode, low, high, m_barMode);
  for (const QString &label : m_valueAxis->categoriesLabels())
    m_valueAxis->remove(label);
  // A category axis, for labels of our own: its first label sits on its start.
  m_valueAxis->setStartValue(scale.min - (scale.max - scale.min) * 1e-7);
  // QCategoryAxis ignores a label it already has and an end that is not above the last one, so the
  // old labels are removed first and the ticks must come in ascending order.
  for (const auto &[tick, label] : scale.ticks)
    m_valueAxis->append(label, tick);
  m_valueAxis->setRange(scale.min, scale.max);
  for (QPushButton *button : {m_log, m_relative})
    if (button != nullptr)
      button->setEnabled(!m_barMode);
  m_chart->setTitle(any ? QString() : QString::fromUtf8(m_setup.emptyText.c_str()));
  m_pointer->setText(QString());
}

// Series share the middle 80% of a bucket in equal slots. With two series and an hour of 3600
// seconds, the centres lie 1080 and 2520 seconds after the start.
double ChartWidget::BarCentre(std::size_t index, std::int64_t start) const {
  const double length = double(BucketLength(m_bucket));
  const double slot = kBarsWidth / double(m_shown.size());
  return double(start) + length * ((1 - kBarsWidth) / 2 + slot * (double(index) + 0.5));
}

void ChartWidget::FillBars(std::size_t index) {
  // One outline along every bar and back on zero between them: the area
  // between it and the zero line is the bars, on the same time axis as lines.
  Shown &shown = m_shown[index];
  // In that two-series hour each bar is 1440 seconds wide, so half is 720: the first covers 360 to
  // 1800, the second 1800 to 3240.
  const double half = double(BucketLength(m_bucket)) * kBarsWidth / double(m_shown.size()) / 2;
  QList<QPointF> upper;
  upper.reserve(qsizetype(4 * shown.points.size()));
  for (const ChartPoint &p : shown.points) {
    const double centre = BarCentre(index, p.time);
    upper.append({Ms(centre - half), 0});
    upper.append({Ms(centre - half), p.value});
    upper.append({Ms(centre + half), p.value});
    upper.append({Ms(centre + half), 0});
  }
  QList<QPointF> lower;
  if (!upper.isEmpty())
    lower = {QPointF(upper.front().x(), 0), QPointF(upper.back().x(), 0)};
  shown.bars->upperSeries()->replace(upper);
  shown.bars->lowerSeries()->replace(lower);
}

void ChartWidget::Resized() {
  const int pixels = int(m_chart->plotArea().width());
  // The width is compared with that of the last Reload, not of the last resize, so small steps add
  // up: from 500, 515 keeps the points and 525 loads again.
  if (pixels > 10 && std::abs(pixels - m_pixels) > 20)
    Reload();
}

// For days counted at UTC+8, a bucket starting at 16:00 UTC on 1 May is labelled 2 May: the offset
// is added and the result read as UTC.
QString ChartWidget::When(std::int64_t time) const {
  if (!m_barMode)
    return QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd HH:mm:ss");
  if (m_bucket == ChartBucket::kHour)
    return QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd HH:mm");
  // A day is a date where the days are counted, whatever the local zone.
  return QDateTime::fromSecsSinceEpoch(time + m_setup.dayUtcOffset, Qt::UTC).toString("yyyy-MM-dd");
}

void ChartWidget::PointerAt(QPointF viewPos) {
  const QPointF at = m_view->mapToScene(viewPos.toPoint());
  const QPointF value = m_chart->mapToValue(at);
  const double pointerTime = value.x() / 1000.0;
  // The nearest point of every series, on the screen; bars by their column only.
  std::size_t best = m_shown.size();
  const ChartPoint *bestPoint = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    const std::vector<ChartPoint> &points = m_shown[i].points;
    if (points.empty())
      continue;
    // BarCentre adds a fixed distance to the bucket's start, so its value for 0 is the shift of
    // this series' bars.
    const double offset = m_barMode ? BarCentre(i, 0) : 0;
    // The binary search needs points in ascending time. It yields the first one at or after the
    // pointer; that and the one before it are the candidates.
    auto it = std::lower_bound(
        points.begin(), points.end(), pointerTime,
        [offset](const ChartPoint &p, double t) { return double(p.time) + offset < t; });
    for (auto candidate : {it, it - 1}) {
      if (candidate < points.begin() || candidate >= points.end())
        continue;
      const QPointF spot = m_chart->mapToPosition(
          QPointF(Ms(double(candidate->time) + offset), Plotted(i, candidate->value)));
      const double distance = m_barMode ? std::abs(spot.x() - at.x())
                                        : std::hypot(spot.x() - at.x(), spot.y() - at.y());
      // On equal distance the earlier series keeps the point.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
        bestPoint = &*candidate;
      }
    }
  }
  if (bestPoint == nullptr)
    return;
  const double x = m_barMode ? BarCentre(best, bestPoint->time) : double(bestPoint->time);
  m_marker->replace(QList<QPointF>{QPointF(Ms(x), Plotted(best, bestPoint->value))});
  m_marker->setColor(m_shown[best].line->pen().color());
  QString text = When(bestPoint->time) + "    ";
  if (!m_setup.series[best].name.empty())
    text += QString::fromUtf8(m_setup.series[best].name.c_str()) + "    ";
  text += m_figure->currentText() + " ";
  if (m_barMode && !m_setup.incrementsText.empty())
    text += QString::fromUtf8(m_setup.incrementsText.c_str()) + " ";
  // The text gives the point's own value, while the marker sits at the plotted one, which can
  // differ in the line modes.
  text += GroupDigits(bestPoint->value, m_barMode);
  if (!m_barMode && m_valueMode == ChartValueMode::kRelative)
    text += " (" + Percent(Plotted(best, bestPoint->value), 0.01) + ")";
  m_pointer->setText(text);
}

} // namespace vexmoor::pack
