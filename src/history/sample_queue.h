#pragma once

// A collector's own small SQLite file of the observations not yet in the
// team's database: each is kept here before it is sent, and forgotten once
// the server has it, so that a server away for a while (or a collector
// ended in between) loses none. Sending again is harmless: the server
// keeps an observation once (PgStore::Record).

#include "history/history_store.h"
#include "history/sqlite_db.h"

#include <memory>
#include <string>
#include <vector>

namespace vexmoor::history {

/// File name of the queue, in the collector's directory.
inline constexpr const char *kQueueFileName = "vexmoor-team-queue.sqlite3";

class SampleQueue {
public:
  /// Opens or makes the queue at `path`; null, with the error, when it cannot.
  static std::unique_ptr<SampleQueue> Open(const std::string &path, Error *error);

  /// Keeps the observations (one transaction).
  bool Add(const std::vector<Observation> &observations, Error *error = nullptr);
  /// The oldest `count` kept, oldest first.
  std::vector<Observation> Oldest(int count, Error *error = nullptr);
  /// Forgets these (sent); the others stay.
  bool Forget(const std::vector<Observation> &sent, Error *error = nullptr);
  std::int64_t Count(Error *error = nullptr);

private:
  explicit SampleQueue(std::unique_ptr<Database> db) : m_db(std::move(db)) {}
  std::unique_ptr<Database> m_db;
  Statement m_insert, m_oldest, m_forget, m_count;
};

/// Sends what `queue` keeps into `store`, a batch a transaction, until it is
/// empty or a batch fails (the error says why; what was not sent stays).
/// The milestones the sent observations passed go to `crossed`.
bool SendQueued(SampleQueue &queue, FigureStore &store, Error *error = nullptr,
                std::vector<Milestone> *crossed = nullptr);

} // namespace vexmoor::history
