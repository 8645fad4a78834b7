#pragma once

// Writes the observations of refreshes into the store; what a failed write
// could not keep stays in memory and goes with the next write, so that a
// locked file or a full disk costs no figures once it is over.

#include "history/history_store.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vexmoor::history {

class Recorder {
public:
  /// Observations kept in memory at most; past it the oldest go first.
  static constexpr std::size_t kPendingBound = 100'000;

  /// `store` may be null (no history): then nothing is written or kept.
  explicit Recorder(FigureStore *store, std::size_t bound = kPendingBound);

  void SetStore(FigureStore *store);

  /// Keeps `observation` for the next Write.
  void Add(Observation observation);

  /// Writes every observation kept, in one transaction, then folds a few
  /// videos. On failure everything stays for the next call and Works()
  /// turns false; the milestones passed go to `crossed` on success only.
  bool Write(Error *error = nullptr, std::vector<Milestone> *crossed = nullptr);

  /// False from a failed write until a write succeeds: the history cannot
  /// be written.
  bool Works() const { return m_works; }
  std::size_t Pending() const { return m_pending.size(); }
  /// Observations dropped to keep within the bound, since the start.
  std::uint64_t Dropped() const { return m_dropped; }

private:
  FigureStore *m_store;
  std::size_t m_bound;
  std::deque<Observation> m_pending;
  std::uint64_t m_dropped = 0;
  bool m_works = true;
};

} // namespace vexmoor::history
