#pragma once

#include "history/history_store.h"

#include <cstdint>
#include <vector>

namespace vexmoor::history {

struct ChartPoint {
  std::int64_t time = 0; ///< UTC seconds
  std::int64_t value = 0;
};

/// One figure of the samples with from <= time <= to, thinned for a chart
/// `pixels` wide: per pixel column its lowest and highest value, in time
/// order, so that the drawn line keeps every peak. Hidden figures are
/// skipped. Fewer samples than columns come back as they are.
std::vector<ChartPoint> ThinForChart(const std::vector<Sample> &samples, int figure,
                                     std::int64_t from, std::int64_t to, int pixels);

} // namespace vexmoor::history
