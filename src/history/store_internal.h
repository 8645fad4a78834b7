#pragma once

// What the store's own files share; not for use outside src/history.

#include "history/history_store.h"
#include "history/sample_cache.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace vexmoor::history {

inline constexpr std::int64_t kHour = 3600;
inline constexpr std::int64_t kDay = 86400;

inline std::int64_t FloorTo(std::int64_t t, std::int64_t unit) {
  std::int64_t q = t / unit;
  if (t % unit < 0)
    --q;
  return q * unit;
}

/// The columns every sample read gives, in ReadSample's order.
inline constexpr const char *kSampleColumns =
    "time, last_seen, plays, danmaku, comments, favourites, coins, likes, shares";

inline Sample ReadSample(const Statement::Use &use) {
  Sample sample;
  sample.time = use.ColumnInt(0);
  sample.lastSeen = use.ColumnInt(1);
  for (int i = 0; i < kFigureCount; ++i)
    sample.figures[i] = use.ColumnFigure(2 + i);
  return sample;
}

// Each video's last name, sample and told milestones as this connection last
// saw them.
struct Store::Last {
  std::optional<std::pair<std::string, std::string>> name;
  std::optional<Sample> sample;
  std::optional<std::set<std::pair<int, std::int64_t>>> told;
};

struct Store::Statements {
  Statement selectId, insertVideo, selectName, insertName, selectLast, touch, insertSample;
  Statement insertSamples; // kSamplesAStatement of them
  Statement names, videos, dataVersion, foldPick, foldLatest, selectTold, insertTold;
  // [0] the folded samples, [1] the recent ones (each video's latest among them).
  Statement samples[2], sampleAt[2], sampleFrom[2], first[2], latest[2], count[2], fold[2];
  Statement after[2]; // the next few samples after a time
  Statement figure[2][kFigureCount];
};

// Copies the write-ahead log back into the file on a connection and a thread
// of its own, shortly after each commit, so that no recording waits for it;
// after a quiet while and at the end it also truncates the log.
class Store::Checkpointer {
public:
  Checkpointer(std::string path, int idleMs);
  ~Checkpointer();
  Checkpointer(const Checkpointer &) = delete;
  Checkpointer &operator=(const Checkpointer &) = delete;

  /// A commit happened.
  void Poke();
  /// Blocks until every poke so far has had its checkpoint.
  void Settle();

private:
  void Run();

  std::string m_path;
  int m_idleMs;
  std::mutex m_mutex;
  std::condition_variable m_wake, m_settled;
  bool m_stop = false;
  std::uint64_t m_poked = 0, m_done = 0;
  std::thread m_thread; // last: starts once the rest is ready
};

/// The log is cut back to this when it starts over, and a commit copies it
/// back itself once it has this many pages (when the checkpointer cannot).
inline constexpr std::int64_t kJournalSizeLimit = 4 * 1024 * 1024;
inline constexpr int kAutoCheckpointPages = 2000;

} // namespace vexmoor::history
