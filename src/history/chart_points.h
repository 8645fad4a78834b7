#pragma once

#include "history/history_store.h"

#include <cstdint>
#include <vector>

namespace vexmoor::history {

struct ChartPoint {
  std::int64_t time = 0; ///< UTC seconds
  std::int64_t value = 0;
};

/// Thins points fed in time order for a chart `pixels` wide over from..to:
/// per pixel column its lowest and highest value, in time order, so that the
/// drawn line keeps every peak.
class ChartThinner {
public:
  ChartThinner(std::int64_t from, std::int64_t to, int pixels);
  void Add(std::int64_t time, std::int64_t value);
  /// The thinned points; the thinner is spent afterwards.
  std::vector<ChartPoint> Take();

private:
  void Flush();
  std::int64_t m_from;
  double m_span;
  int m_pixels;
  int m_column = -1;
  ChartPoint m_low, m_high;
  std::vector<ChartPoint> m_points;
};

/// One figure of the samples with from <= time <= to, thinned as
/// ChartThinner does; hidden figures are skipped.
std::vector<ChartPoint> ThinForChart(const std::vector<Sample> &samples, int figure,
                                     std::int64_t from, std::int64_t to, int pixels);

/// The same, read straight from the store without holding every sample.
std::vector<ChartPoint> ChartSeries(FigureStore &store, std::string_view av, int figure,
                                    std::int64_t from, std::int64_t to, int pixels);

} // namespace vexmoor::history
