#include "history/chart_points.h"

#include <algorithm>

namespace vexmoor::history {

std::vector<ChartPoint> ThinForChart(const std::vector<Sample> &samples, int figure,
                                     std::int64_t from, std::int64_t to, int pixels) {
  std::vector<ChartPoint> points;
  if (figure < 0 || figure >= kFigureCount || to < from)
    return points;
  pixels = std::max(pixels, 1);
  const auto begin = std::lower_bound(samples.begin(), samples.end(), from,
                                      [](const Sample &s, std::int64_t t) { return s.time < t; });
  const auto end = std::upper_bound(samples.begin(), samples.end(), to,
                                    [](std::int64_t t, const Sample &s) { return t < s.time; });
  if (end - begin <= 2 * pixels) {
    for (auto it = begin; it != end; ++it)
      if (it->figures[figure])
        points.push_back({it->time, *it->figures[figure]});
    return points;
  }
  const double span = double(to - from) + 1.0;
  int column = -1;
  ChartPoint low{}, high{};
  auto flush = [&] {
    if (column < 0)
      return;
    if (low.time == high.time) {
      points.push_back(low);
    } else if (low.time < high.time) {
      points.push_back(low);
      points.push_back(high);
    } else {
      points.push_back(high);
      points.push_back(low);
    }
  };
  for (auto it = begin; it != end; ++it) {
    if (!it->figures[figure])
      continue;
    const ChartPoint p{it->time, *it->figures[figure]};
    const int c = int(double(p.time - from) / span * pixels);
    if (c != column) {
      flush();
      column = c;
      low = high = p;
      continue;
    }
    if (p.value < low.value)
      low = p;
    if (p.value >= high.value)
      high = p;
  }
  flush();
  return points;
}

} // namespace vexmoor::history
