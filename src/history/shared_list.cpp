/*
 * Works on the tables list_row and collector through one PostgreSQL connection. Claim writes an
 * owner and an end time on due rows, the caller asks them, and Release stores the results and
 * clears the lease; NextDue gives the time at which a Claim can next find something. Claim and
 * Release are each a single SQL statement, so the database settles races between collectors. Add,
 * Remove and Release notify within the statement that makes the change, so listeners hear of it
 * only once it is committed.
 */
#include "history/shared_list.h"

#include "history/pg_store.h"

namespace vexmoor::history {

// Figures 12, none and 0 give "12;-;0;". The dash keeps an absent figure apart from zero, and the
// semicolon keeps 1 and 23 apart from 12 and 3. Stored keys are compared as text, so changing the
// format makes unchanged figures look moved.
std::string FiguresKey(const std::vector<std::optional<std::int64_t>> &figures) {
  std::string key;
  for (const std::optional<std::int64_t> &figure : figures)
    key += (figure ? std::to_string(*figure) : "-") + ";";
  return key;
}

std::unique_ptr<SharedList> SharedList::Open(const std::string &address, Error *error) {
  std::unique_ptr<PgConnection> db = PgConnection::Open(address, error);
  if (db == nullptr || !MigratePgSchema(*db, error))
    return nullptr;
  return std::unique_ptr<SharedList>(new SharedList(std::move(db)));
}

std::vector<std::pair<std::uint64_t, std::string>> SharedList::Rows(Error *error) {
  std::vector<std::pair<std::uint64_t, std::string>> rows;
  std::optional<PgRows> read =
      m_db->Query("SELECT aid, entry FROM list_row ORDER BY position", {}, error);
  // A failed query leaves `read` empty and the loop is skipped, so only `error` tells a failure
  // from an empty list. Listed and Claim do the same.
  for (int r = 0; read && r < read->Count(); ++r)
    rows.emplace_back(std::uint64_t(read->Int(r, 0)), read->Text(r, 1));
  return rows;
}

std::vector<SharedRow> SharedList::Listed(Error *error) {
  std::vector<SharedRow> rows;
  std::optional<PgRows> read =
      m_db->Query("SELECT aid, entry, asked_at FROM list_row ORDER BY position", {}, error);
  for (int r = 0; read && r < read->Count(); ++r) {
    SharedRow row;
    row.aid = std::uint64_t(read->Int(r, 0));
    row.entry = read->Text(r, 1);
    row.askedAt = read->Int(r, 2);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool SharedList::Add(std::uint64_t aid, const std::string &entry, Error *error) {
  // On a conflict the insert returns no row, so the outer SELECT has nothing to notify about and
  // the count is 0. A count of 1 therefore means the row is new.
  std::optional<PgRows> added = m_db->Query(
      "WITH added AS (INSERT INTO list_row (aid, entry) VALUES ($1, $2) ON CONFLICT DO NOTHING "
      "RETURNING aid) SELECT pg_notify('vexmoor_list', aid::text) FROM added",
      {PgInt(std::int64_t(aid)), entry}, error);
  return added && added->Count() == 1;
}

bool SharedList::Remove(std::uint64_t aid, Error *error) {
  // Deletes the row even while it is leased; the holder's later Release then finds nothing to
  // update for it.
  std::optional<PgRows> gone =
      m_db->Query("WITH gone AS (DELETE FROM list_row WHERE aid = $1 RETURNING aid) "
                  "SELECT pg_notify('vexmoor_list', aid::text) FROM gone",
                  {PgInt(std::int64_t(aid))}, error);
  return gone && gone->Count() == 1;
}

std::vector<SharedRow> SharedList::Claim(const std::string &collector, int count, std::int64_t now,
                                         std::int64_t lease, Error *error) {
  std::vector<SharedRow> rows;
  // With now 1000 and lease 60, a row needs due and lease_until at or below 1000, and gets
  // lease_until 1060. From 1060 on anyone may take it again, which is how a dead collector's rows
  // come free without a cleanup. ORDER BY decides which rows are picked, not the order in which
  // RETURNING gives them.
  std::optional<PgRows> taken = m_db->Query(
      "WITH picked AS (SELECT aid FROM list_row WHERE due <= $2 AND lease_until <= $2 "
      "ORDER BY due LIMIT $3 FOR UPDATE SKIP LOCKED) "
      "UPDATE list_row r SET lease_owner = $1, lease_until = $2 + $4 FROM picked "
      "WHERE r.aid = picked.aid RETURNING r.aid, r.entry, r.asked_at, r.changed_at, r.published, "
      "r.hidden, r.pinned, r.figures",
      {collector, PgInt(now), PgInt(count), PgInt(lease)}, error);
  for (int r = 0; taken && r < taken->Count(); ++r) {
    SharedRow row;
    row.aid = std::uint64_t(taken->Int(r, 0));
    row.entry = taken->Text(r, 1);
    row.askedAt = taken->Int(r, 2);
    row.changedAt = taken->Int(r, 3);
    row.published = taken->Int(r, 4);
    row.hidden = taken->Bool(r, 5);
    row.pinned = taken->Bool(r, 6);
    row.figures = taken->Text(r, 7);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool SharedList::Release(const std::string &collector, const std::vector<RowDone> &done,
                         Error *error) {
  // One array for each column: unnest pairs them by position, so each pass of the loop must push
  // exactly one value to every array.
  std::vector<std::int64_t> aids, dues, asked, changed, published;
  std::vector<bool> hidden;
  std::vector<std::string> figures;
  for (const RowDone &row : done) {
    aids.push_back(std::int64_t(row.aid));
    dues.push_back(row.due);
    asked.push_back(row.askedAt);
    changed.push_back(row.changedAt);
    published.push_back(row.published);
    hidden.push_back(row.hidden);
    figures.push_back(row.figures);
  }
  // The lease_owner test leaves alone a row whose lease lapsed and went to another collector; that
  // is not reported as a failure. asked_by moves only when the site answered anew: with asked_at
  // 500 stored, 560 makes this collector the asker and 500 keeps the old one. The outer SELECT
  // yields one row whatever was updated, so the round is told once for each call.
  return m_db
      ->Query("WITH done AS (UPDATE list_row r SET due = u.due, asked_at = u.asked, "
              "changed_at = u.changed, published = u.published, hidden = u.hidden, "
              "figures = u.figures, lease_owner = NULL, lease_until = 0, "
              "asked_by = CASE WHEN u.asked > r.asked_at THEN $1 ELSE r.asked_by END "
              "FROM unnest($2::bigint[], $3::bigint[], $4::bigint[], $5::bigint[], $6::bigint[], "
              "$7::boolean[], $8::text[]) AS u (aid, due, asked, changed, published, hidden, "
              "figures) WHERE r.aid = u.aid AND r.lease_owner = $1 RETURNING 1) "
              "SELECT (SELECT count(*) FROM done), pg_notify('vexmoor_round', $1)",
              {collector, PgIntArray(aids), PgIntArray(dues), PgIntArray(asked),
               PgIntArray(changed), PgIntArray(published), PgBoolArray(hidden),
               PgTextArray(figures)},
              error)
      .has_value();
}

std::optional<std::int64_t> SharedList::NextDue(Error *error) {
  // A row due at 100 but leased until 160 counts as 160, and a free one due at 130 as 130, so the
  // answer is 130.
  std::optional<PgRows> next =
      m_db->Query("SELECT min(greatest(due, lease_until)) FROM list_row", {}, error);
  // min over an empty table still returns one row, holding NULL, hence the test for it.
  if (!next || next->Count() == 0 || next->Null(0, 0))
    return std::nullopt;
  return next->Int(0, 0);
}

bool SharedList::Heartbeat(const std::string &collector, std::int64_t now, std::int64_t started,
                           std::optional<int> asked, Error *error) {
  // Without `asked`, last_round and the running total stay as they are, or start at 0 for a new
  // collector. Batches of 20 and 15 bring the total to 35. `started` counts only on the first
  // insert; later calls with the same id do not change it.
  return m_db
      ->Query("INSERT INTO collector (id, started, heartbeat, last_round, asked) VALUES ($1, "
              "$3::bigint, $2::bigint, CASE WHEN $4::bigint IS NULL THEN 0 ELSE $2::bigint END, "
              "coalesce($4::bigint, 0)) ON CONFLICT (id) DO UPDATE SET heartbeat = $2::bigint, "
              "last_round = CASE WHEN $4::bigint IS NULL THEN collector.last_round ELSE "
              "$2::bigint END, asked = collector.asked + coalesce($4::bigint, 0)",
              {collector, PgInt(now), PgInt(started), asked ? PgInt(*asked) : std::nullopt}, error)
      .has_value();
}

// Frees the leases first, leaving due untouched, so that others can claim the rows at once instead
// of waiting for the leases to lapse. If that fails, the collector's row is kept.
bool SharedList::Leave(const std::string &collector, Error *error) {
  return m_db->Query("UPDATE list_row SET lease_owner = NULL, lease_until = 0 WHERE "
                     "lease_owner = $1",
                     {collector}, error) &&
         m_db->Query("DELETE FROM collector WHERE id = $1", {collector}, error);
}

std::vector<CollectorSeen> SharedList::Collectors(std::int64_t since, Error *error) {
  std::vector<CollectorSeen> seen;
  // asked_by names one collector for each row, so no row is counted twice. Collectors silent since
  // before `since` are left out but not deleted.
  std::optional<PgRows> rows = m_db->Query(
      "SELECT c.id, c.started, c.heartbeat, c.last_round, (SELECT count(*) FROM list_row WHERE "
      "asked_by = c.id) FROM collector c WHERE c.heartbeat >= $1 ORDER BY c.started, c.id",
      {PgInt(since)}, error);
  for (int r = 0; rows && r < rows->Count(); ++r)
    seen.push_back(
        {rows->Text(r, 0), rows->Int(r, 1), rows->Int(r, 2), rows->Int(r, 3), rows->Int(r, 4)});
  return seen;
}

bool SharedList::Listen(Error *error) {
  // The names are spelled out here and in the notifying statements, so they must change together
  // with kListChannel and kRoundChannel. LISTEN belongs to the session: a new connection has to
  // call this again.
  return m_db->Exec("LISTEN vexmoor_list; LISTEN vexmoor_round", error);
}

} // namespace vexmoor::history
