#pragma once

// What each query yields goes into the history, on the worker; the growth the
// table shows beside its figures is read back there too.

#include "history/growth.h"
#include "history/history.h"
#include "video/query_outcome.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace vexmoor {

/// The run's history (its store and recorder), shared by the worker
/// (writes, growth, thinning) and the window (chart, CSV), one at a time.
class HistoryAccess {
public:
  explicit HistoryAccess(const Clock &clock) : m_history(clock) {}

  /// Opens the store in `directory`; false (one line on standard error)
  /// when the program goes on without history.
  bool Open(const std::string &directory, const history::StoreOptions &options = {});
  void Close();
  /// Where the next Open keeps the history: a PostgreSQL address, or empty
  /// for the SQLite file in the directory Open is given.
  void SetAddress(std::string address) {
    const std::lock_guard lock(m_mutex);
    m_history.SetAddress(std::move(address));
  }

  /// Runs `use` with the store, null when history is off.
  template <class Use> auto With(Use &&use) {
    const std::lock_guard lock(m_mutex);
    return use(m_history.store());
  }
  /// Runs `use` with the whole history (store and recorder).
  template <class Use> auto WithHistory(Use &&use) {
    const std::lock_guard lock(m_mutex);
    return use(m_history);
  }

private:
  std::mutex m_mutex;
  history::History m_history;
};

/// The observation of a query's figures of the video kept as `av` (UTF-8).
history::Observation ObservationOf(const VideoFigures &video, std::string av, std::int64_t now);

/// Writes the observations (and those a failed write kept) in one
/// transaction, then folds a few videos. A failed write keeps them for the
/// next one; standard error hears of the first failure and of the recovery.
/// Returns whether the history can be written now (true when it is off).
/// The milestones the written figures passed go to `crossed`.
bool RecordObservations(HistoryAccess &history, std::vector<history::Observation> seen,
                        std::vector<history::Milestone> *crossed = nullptr);

using RowGrowth = std::array<history::FigureGrowth, history::kFigureCount>;

/// The growth of each video (UTF-8 AV texts) at `now`; nullopt for a text
/// that names no video, or when history is off.
std::vector<std::optional<RowGrowth>>
GrowthOfVideos(HistoryAccess &history, const std::vector<std::string> &avs, std::int64_t now);

} // namespace vexmoor
