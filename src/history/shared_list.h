#pragma once

// A team's list in its PostgreSQL database, and the work on it shared by
// the collectors: each takes the rows that are due in small batches under a
// lease (no other takes a leased row, and a lease lapses so that a
// collector that died leaves its rows to the others), asks them, and gives
// them back with the time each is next due. Adds and removes from any side
// are told to every listener on the channel kListChannel; each batch given
// back is told on kRoundChannel.

#include "history/pg_db.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::history {

inline constexpr const char *kListChannel = "vexmoor_list";
inline constexpr const char *kRoundChannel = "vexmoor_round";

/// One row of the shared list, as a collector takes it.
struct SharedRow {
  std::uint64_t aid = 0;
  std::string entry;          ///< what the person typed (UTF-8): digits, or a BV id
  std::int64_t askedAt = 0;   ///< when the site last answered for it; 0 never
  std::int64_t changedAt = 0; ///< when its figures last moved; 0 never
  std::int64_t published = 0;
  bool hidden = false; ///< the site did not show it when last asked
  bool pinned = false;
  std::string figures; ///< the figures last seen, as FiguresKey made them
};

/// What a collector tells of one row it gives back.
struct RowDone {
  std::uint64_t aid = 0;
  std::int64_t due = 0; ///< when it is next to be asked
  std::int64_t askedAt = 0;
  std::int64_t changedAt = 0;
  std::int64_t published = 0;
  bool hidden = false;
  std::string figures;
};

/// A collector that has told it is alive.
struct CollectorSeen {
  std::string id;
  std::int64_t started = 0;
  std::int64_t heartbeat = 0;
  std::int64_t lastRound = 0; ///< the end of its last batch; 0 none yet
  std::int64_t rows = 0;      ///< rows it asked last (its share of the list)
};

class SharedList {
public:
  /// Connects to `address` and brings the schema up to date; null, with the
  /// error, when that fails.
  static std::unique_ptr<SharedList> Open(const std::string &address, Error *error);

  /// The list's rows in order (aid, entry), oldest first; empty with the error on failure.
  std::vector<std::pair<std::uint64_t, std::string>> Rows(Error *error = nullptr);
  /// The same with when each was last answered (0 never), so that a reader
  /// reads again only the figures that changed.
  std::vector<SharedRow> Listed(Error *error = nullptr);
  /// Adds a row, due at once; false with no error when it is there already.
  bool Add(std::uint64_t aid, const std::string &entry, Error *error = nullptr);
  /// Removes a row; false with no error when it was not there.
  bool Remove(std::uint64_t aid, Error *error = nullptr);

  /// Leases to `collector` up to `count` rows due at `now` and not leased,
  /// until now + lease, the longest due first. Rows other collectors are
  /// taking at the same moment are skipped, not waited for.
  std::vector<SharedRow> Claim(const std::string &collector, int count, std::int64_t now,
                               std::int64_t lease, Error *error = nullptr);
  /// Gives back rows leased to `collector` (others' are left alone), each due
  /// as `done` says, and tells the round's listeners.
  bool Release(const std::string &collector, const std::vector<RowDone> &done,
               Error *error = nullptr);
  /// The earliest time a row may be taken (its due time, or its lease's end
  /// when later); nullopt for an empty list.
  std::optional<std::int64_t> NextDue(Error *error = nullptr);

  /// Tells that `collector` is alive at `now`; with `asked`, that a batch of
  /// that many rows ended then.
  bool Heartbeat(const std::string &collector, std::int64_t now, std::int64_t started,
                 std::optional<int> asked, Error *error = nullptr);
  /// Forgets a collector that ends, and gives its leased rows back as they were.
  bool Leave(const std::string &collector, Error *error = nullptr);
  /// The collectors heard from since `since`, each with the rows it asked
  /// last; oldest first.
  std::vector<CollectorSeen> Collectors(std::int64_t since, Error *error = nullptr);

  /// Listens on both channels; TakeNotifications then counts what came.
  bool Listen(Error *error = nullptr);
  PgConnection &connection() { return *m_db; }

private:
  explicit SharedList(std::unique_ptr<PgConnection> db) : m_db(std::move(db)) {}
  std::unique_ptr<PgConnection> m_db;
};

/// The figures of a row as one text, to tell whether they moved.
std::string FiguresKey(const std::vector<std::optional<std::int64_t>> &figures);

} // namespace vexmoor::history
