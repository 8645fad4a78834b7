/*
 * Thins a series of figures to at most two points a pixel column, its lowest and highest, so a
 * chart stays small yet keeps its spikes. Samples in memory and a store's figures go through the
 * same thinner, which holds one open column and so counts on times that do not go back.
 */
#include "history/chart_points.h"

#include <algorithm>

namespace vexmoor::history {

// The added 1 keeps a sample at the very end inside the last column and the span above zero: from
// 0 to 99 over 10 pixels, time 99 gives 9.9, so column 9.
ChartThinner::ChartThinner(std::int64_t from, std::int64_t to, int pixels)
    : m_from(from), m_span(double(std::max<std::int64_t>(to - from, 0)) + 1.0),
      m_pixels(std::max(pixels, 1)) {
  m_points.reserve(std::size_t(2 * m_pixels + 2));
}

void ChartThinner::Add(std::int64_t time, std::int64_t value) {
  const ChartPoint p{time, value};
  const int column = int(double(time - m_from) / m_span * m_pixels);
  if (column != m_column) {
    Flush();
    m_column = column;
    m_low = m_high = p;
    return;
  }
  // Ties keep the earliest low and the latest high, so a flat run of 5, 5, 5 still yields its
  // first and last points.
  if (value < m_low.value)
    m_low = p;
  if (value >= m_high.value)
    m_high = p;
}

void ChartThinner::Flush() {
  if (m_column < 0)
    return;
  if (m_low.time == m_high.time) {
    m_points.push_back(m_low);
  } else if (m_low.time < m_high.time) {
    m_points.push_back(m_low);
    m_points.push_back(m_high);
  } else {
    m_points.push_back(m_high);
    m_points.push_back(m_low);
  }
}

std::vector<ChartPoint> ChartThinner::Take() {
  // The last column is still open here; without this its points would be lost.
  Flush();
  m_column = -1;
  return std::move(m_points);
}

std::vector<ChartPoint> ThinForChart(const std::vector<Sample> &samples, int figure,
                                     std::int64_t from, std::int64_t to, int pixels) {
  if (figure < 0 || figure >= kFigureCount || to < from)
    return {};
  ChartThinner thinner(from, to, pixels);
  for (const Sample &s : samples)
    if (s.time >= from && s.time <= to && s.figures[figure])
      thinner.Add(s.time, *s.figures[figure]);
  return thinner.Take();
}

std::vector<ChartPoint> ChartSeries(FigureStore &store, std::string_view av, int figure,
                                    std::int64_t from, std::int64_t to, int pixels) {
  if (figure < 0 || figure >= kFigureCount || to < from)
    return {};
  ChartThinner thinner(from, to, pixels);
  store.ForEachFigure(av, figure, from, to,
                      [&](std::int64_t time, std::int64_t value) { thinner.Add(time, value); });
  return thinner.Take();
}

} // namespace vexmoor::history
