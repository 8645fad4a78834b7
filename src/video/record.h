#pragma once

// What each query yields goes into the history, on the worker; the growth the
// table shows beside its figures is read back there too.

#include "history/growth.h"
#include "history/history_store.h"
#include "video/query_outcome.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace vexmoor {

/// The history's store, shared by the worker (writes, growth) and the
/// window (chart, CSV) one at a time. Null inside With when history is off.
class HistoryAccess {
public:
  template <class Use> auto With(Use &&use) {
    const std::lock_guard lock(m_mutex);
    return use(Store());
  }

private:
  static history::Store *Store();
  std::mutex m_mutex;
};

/// The observation of a query's figures of the video kept as `av` (UTF-8).
history::Observation ObservationOf(const VideoFigures &video, std::string av, std::int64_t now);

/// Writes the observations in one transaction, then folds a few videos. A
/// failure turns the history off for the run (one line on standard error).
void RecordObservations(HistoryAccess &history, const std::vector<history::Observation> &seen);

using RowGrowth = std::array<history::FigureGrowth, history::kFigureCount>;

/// The growth of each video (UTF-8 AV texts) at `now`; nullopt for a text
/// that names no video, or when history is off.
std::vector<std::optional<RowGrowth>>
GrowthOfVideos(HistoryAccess &history, const std::vector<std::string> &avs, std::int64_t now);

} // namespace vexmoor
