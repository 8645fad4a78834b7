/*
 * Holds observations in a local SQLite table until a FigureStore has committed them. Add puts them
 * in; SendQueued reads a batch through Oldest, records it in one store transaction, and then has
 * Forget delete it. The pair of av and time names an observation throughout, while seq only gives
 * the order of sending. Open prepares the four statements once, and the methods reuse them through
 * Statement::Use.
 */
#include "history/sample_queue.h"

namespace vexmoor::history {

namespace {

// The unique pair of av and time is what lets Add drop repeats, and its index also serves Forget's
// lookups. SQLite numbers seq itself, one above the highest present, so ordering by it gives the
// order of arrival.
constexpr const char *kQueueSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS queued (
  seq INTEGER PRIMARY KEY,
  av TEXT NOT NULL,
  time INTEGER NOT NULL,
  plays INTEGER, danmaku INTEGER, comments INTEGER, favourites INTEGER, coins INTEGER,
  likes INTEGER, shares INTEGER,
  title TEXT NOT NULL,
  uploader TEXT NOT NULL,
  UNIQUE (av, time)
) STRICT;
)sql";

// Bounds one store transaction: 1200 kept observations go as 500, 500 and 200, and a fourth, empty
// read ends the loop.
constexpr int kSendBatch = 500;

} // namespace

std::unique_ptr<SampleQueue> SampleQueue::Open(const std::string &path, Error *error) {
  std::unique_ptr<Database> db = Database::Open(path, {}, error);
  if (db == nullptr || !db->Exec(kQueueSchema, error))
    return nullptr;
  std::unique_ptr<SampleQueue> queue(new SampleQueue(std::move(db)));
  queue->m_insert = queue->m_db->Prepare(
      "INSERT OR IGNORE INTO queued (av, time, plays, danmaku, comments, favourites, coins, "
      "likes, shares, title, uploader) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      error);
  queue->m_oldest = queue->m_db->Prepare(
      "SELECT av, time, plays, danmaku, comments, favourites, coins, likes, shares, title, "
      "uploader FROM queued ORDER BY seq LIMIT ?1",
      error);
  queue->m_forget = queue->m_db->Prepare("DELETE FROM queued WHERE av = ?1 AND time = ?2", error);
  queue->m_count = queue->m_db->Prepare("SELECT count(*) FROM queued", error);
  if (!queue->m_insert.valid() || !queue->m_oldest.valid() || !queue->m_forget.valid() ||
      !queue->m_count.valid())
    return nullptr;
  return queue;
}

bool SampleQueue::Add(const std::vector<Observation> &observations, Error *error) {
  if (observations.empty())
    return true;
  // Takes the write lock up front, so that a locked file fails here and not in the middle of the
  // rows.
  if (!m_db->Exec("BEGIN IMMEDIATE", error))
    return false;
  for (const Observation &o : observations) {
    Statement::Use insert(m_insert);
    insert.Text(1, o.av).Int(2, o.time);
    // Figures fill parameters 3 to 9 in the column order of the SQL, so kFigureCount must stay 7
    // while title is bound at 10. Oldest relies on the same order.
    for (int f = 0; f < kFigureCount; ++f)
      insert.Figure(3 + f, o.figures[f]);
    insert.Text(10, o.title).Text(11, o.uploader);
    if (!insert.Done(error)) {
      // Run without `error`, so that the failed insert's reason is not overwritten.
      m_db->Exec("ROLLBACK");
      return false;
    }
  }
  return m_db->Exec("COMMIT", error);
}

std::vector<Observation> SampleQueue::Oldest(int count, Error *error) {
  std::vector<Observation> kept;
  Statement::Use read(m_oldest);
  read.Int(1, count);
  // A failed step ends the loop just as the last row does: the rows read so far are returned, and
  // only `error` tells the difference.
  while (read.Next(error)) {
    Observation o;
    o.av = read.ColumnText(0);
    o.time = read.ColumnInt(1);
    for (int f = 0; f < kFigureCount; ++f)
      o.figures[f] = read.ColumnFigure(2 + f);
    o.title = read.ColumnText(9);
    o.uploader = read.ColumnText(10);
    kept.push_back(std::move(o));
  }
  return kept;
}

// Deletes by key, so observations added since the batch was read stay queued. A pair that is no
// longer there is not an error.
bool SampleQueue::Forget(const std::vector<Observation> &sent, Error *error) {
  if (!m_db->Exec("BEGIN IMMEDIATE", error))
    return false;
  for (const Observation &o : sent) {
    Statement::Use forget(m_forget);
    forget.Text(1, o.av).Int(2, o.time);
    if (!forget.Done(error)) {
      m_db->Exec("ROLLBACK");
      return false;
    }
  }
  return m_db->Exec("COMMIT", error);
}

std::int64_t SampleQueue::Count(Error *error) {
  Statement::Use count(m_count);
  return count.Next(error) ? count.ColumnInt(0) : 0;
}

bool SendQueued(SampleQueue &queue, FigureStore &store, Error *error,
                std::vector<Milestone> *crossed) {
  for (;;) {
    const std::vector<Observation> batch = queue.Oldest(kSendBatch, error);
    if (batch.empty())
      return error == nullptr || !*error;
    // Kept apart for each batch, so that one rolled back adds nothing to `crossed`.
    std::vector<Milestone> passed;
    bool ok = store.Begin(error);
    for (std::size_t i = 0; ok && i < batch.size(); ++i)
      ok = store.Record(batch[i], error, &passed);
    if (ok)
      ok = store.Commit(error);
    else
      store.Rollback();
    // Forgotten only once the server has them; sent again after a crash here, they count once.
    if (!ok || !queue.Forget(batch, error))
      return false;
    if (crossed != nullptr)
      crossed->insert(crossed->end(), passed.begin(), passed.end());
  }
}

} // namespace vexmoor::history
