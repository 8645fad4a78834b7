/*
 * Copies a SQLite history into PostgreSQL one video at a time. All of a video's rows are read
 * before its transaction opens, then its row is found or made in the target, and the samples,
 * names and milestones are inserted under the id found there. Conflicting rows are skipped, and
 * the counts grow by what each insert reports as changed.
 */
#include "history/pg_copy.h"

namespace vexmoor::history {

namespace {

struct KeptMilestone {
  int figure = 0;
  std::int64_t mark = 0, time = 0;
  bool told = false;
};

// Selects by av rather than by the row id, since the target database hands out ids of its own. An
// empty result can also mean a failed read, which the caller tells apart by the error.
std::vector<KeptMilestone> MilestonesOf(Store &from, const std::string &av, Error *error) {
  std::vector<KeptMilestone> kept;
  Statement read = from.database().Prepare(
      "SELECT m.figure, m.mark, m.time, m.told FROM milestone m JOIN video v ON v.id = m.video "
      "WHERE v.av = ?1 ORDER BY m.figure, m.mark",
      error);
  if (!read.valid())
    return kept;
  Statement::Use use(read);
  use.Text(1, av);
  while (use.Next(error))
    kept.push_back(
        {int(use.ColumnInt(0)), use.ColumnInt(1), use.ColumnInt(2), use.ColumnInt(3) != 0});
  return kept;
}

} // namespace

bool CopyHistory(Store &from, PgStore &to, CopyCounts &counts, Error *error) {
  PgConnection &db = to.connection();
  const std::vector<std::string> videos = from.Videos(error);
  if (error != nullptr && *error)
    return false;
  for (const std::string &av : videos) {
    const std::vector<Sample> samples = from.Samples(av, INT64_MIN, INT64_MAX, error);
    const std::vector<Name> names = from.Names(av, error);
    const std::vector<KeptMilestone> milestones = MilestonesOf(from, av, error);
    if (error != nullptr && *error)
      return false;
    if (!db.Exec("BEGIN", error))
      return false;
    // The rollback is run without the error argument, so the message of the statement that failed
    // is not overwritten.
    auto fail = [&db] {
      db.Exec("ROLLBACK");
      return false;
    };
    // RETURNING gives no row when the video exists, so the second SELECT supplies its id. That
    // SELECT does not see a row inserted by the same statement, so a new video does not come back
    // twice.
    std::optional<PgRows> id = db.Query(
        "WITH made AS (INSERT INTO video (av) VALUES ($1) ON CONFLICT (av) DO NOTHING RETURNING "
        "id) SELECT id FROM made UNION ALL SELECT id FROM video WHERE av = $1",
        {av}, error);
    if (!id || id->Count() == 0)
      return fail();
    const PgValue video = PgInt(id->Int(0, 0));
    for (const Sample &s : samples) {
      std::vector<PgValue> values = {video, PgInt(s.time), PgInt(s.lastSeen)};
      // The figures are bound by position as $4 to $10, so their order and kFigureCount must match
      // the seven columns named in the SQL.
      for (int f = 0; f < kFigureCount; ++f)
        values.push_back(PgFigure(s.figures[f]));
      std::optional<PgRows> added = db.Query(
          "INSERT INTO sample (video, time, last_seen, plays, danmaku, comments, favourites, "
          "coins, likes, shares) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
          "ON CONFLICT DO NOTHING",
          values, error);
      if (!added)
        return fail();
      counts.samples += added->Changed();
    }
    for (const Name &n : names) {
      std::optional<PgRows> added =
          db.Query("INSERT INTO name (video, time, title, uploader) VALUES ($1, $2, $3, $4) "
                   "ON CONFLICT DO NOTHING",
                   {video, PgInt(n.time), n.title, n.uploader}, error);
      if (!added)
        return fail();
      counts.names += added->Changed();
    }
    for (const KeptMilestone &m : milestones) {
      std::optional<PgRows> added = db.Query(
          "INSERT INTO milestone (video, figure, mark, time, told) VALUES ($1, $2, $3, $4, $5) "
          "ON CONFLICT DO NOTHING",
          {video, PgInt(m.figure), PgInt(m.mark), PgInt(m.time),
           std::string(m.told ? "true" : "false")},
          error);
      if (!added)
        return fail();
      counts.milestones += added->Changed();
    }
    if (!db.Exec("COMMIT", error))
      return fail();
  }
  return true;
}

} // namespace vexmoor::history
