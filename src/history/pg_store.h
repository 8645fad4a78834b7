#pragma once

// The history in a team's PostgreSQL database: the same samples, names and
// told milestones as the SQLite file keeps, for many writers at once. The
// schema is the program's own, made and brought up to date when it opens.

#include "history/history_store.h"
#include "history/pg_db.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace vexmoor::history {

/// The latest version of the PostgreSQL schema this program writes.
inline constexpr int kPgSchemaVersion = 2;

class PgStore final : public FigureStore {
public:
  /// Connects to `address` and brings the schema up to date (one program at
  /// a time does that: the others wait for it). Null, with the error, when
  /// the server cannot be reached (kUnreachable), refuses the role
  /// (kDenied), holds a newer schema (kNewerSchema) or fails otherwise.
  static std::unique_ptr<PgStore> Open(const std::string &address, Error *error);

  /// A connection broken since (the server went away) is made again at the
  /// next Begin, so that writing goes on once the server is back.
  bool Begin(Error *error = nullptr) override;
  bool Commit(Error *error = nullptr) override;
  void Rollback() override;
  /// As Store::Record, and idempotent: an observation recorded already (the
  /// same video and time, or a time its sample covers) changes nothing, so
  /// that samples sent again after a lost connection count once.
  bool Record(const Observation &observation, Error *error = nullptr,
              std::vector<Milestone> *crossed = nullptr) override;
  std::vector<std::int64_t> ToldMilestones(std::string_view av, int figure,
                                           Error *error = nullptr) override;

  std::vector<std::string> Videos(Error *error = nullptr) override;
  std::vector<Sample> Samples(std::string_view av, std::int64_t from = INT64_MIN,
                              std::int64_t to = INT64_MAX, Error *error = nullptr) override;
  bool ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                     const std::function<void(std::int64_t, std::int64_t)> &each,
                     Error *error = nullptr) override;
  std::optional<Sample> SampleAt(std::string_view av, std::int64_t at,
                                 Error *error = nullptr) override;
  std::optional<Sample> SampleFrom(std::string_view av, std::int64_t at,
                                   Error *error = nullptr) override;
  std::optional<Sample> FirstSample(std::string_view av, Error *error = nullptr) override;
  std::vector<Sample> LatestSamples(std::string_view av, int count,
                                    Error *error = nullptr) override;
  std::vector<Name> Names(std::string_view av, Error *error = nullptr) override;
  std::int64_t SampleCount(Error *error = nullptr) override;

  /// The server keeps every sample: nothing to thin (false: no more work).
  bool ThinStep(std::int64_t now, Error *error = nullptr) override;
  /// Nothing to fold: one table takes every sample.
  bool Fold(Error *error = nullptr) override;

  bool BeginReads() override;
  void EndReads() override;
  std::unique_ptr<FigureStore> OpenReader(const Clock &clock, Error *error) override;
  std::string Where() const override { return m_db->shown(); }

  PgConnection &connection() { return *m_db; }

private:
  explicit PgStore(std::unique_ptr<PgConnection> db) : m_db(std::move(db)) {}
  std::optional<std::int64_t> VideoId(std::string_view av, bool create, Error *error);
  std::optional<Sample> OneSample(const char *sql, std::string_view av, std::int64_t at,
                                  Error *error);
  bool TellMilestones(std::int64_t id, std::string_view av, const std::optional<Figures> &before,
                      const Figures &after, std::int64_t time, std::vector<Milestone> *crossed,
                      Error *error);

  std::unique_ptr<PgConnection> m_db;
  std::unordered_map<std::string, std::int64_t> m_ids;
  std::unordered_map<std::int64_t, std::set<std::pair<int, std::int64_t>>> m_told;
};

/// Brings the schema at `db` up to date, in one transaction under a lock
/// that makes other programs wait; false, with the error (kNewerSchema for a
/// schema made by a newer program).
bool MigratePgSchema(PgConnection &db, Error *error);

} // namespace vexmoor::history
