// The PostgreSQL history: its schema and migrations, transactions, and
// recording.

#include "history/pg_store.h"

#include "history/milestones.h"

#include <algorithm>

namespace vexmoor::history {

namespace {

// Migration i brings the schema from version i to i + 1. Times are UTC
// seconds, as in the SQLite file; the list's rows and the collectors are the
// team's shared work.
constexpr const char *kPgMigrations[] = {
    R"sql(
CREATE TABLE video (
  id bigserial PRIMARY KEY,
  av text NOT NULL UNIQUE
);
CREATE TABLE sample (
  video bigint NOT NULL REFERENCES video (id),
  time bigint NOT NULL,
  last_seen bigint NOT NULL,
  plays bigint,
  danmaku bigint,
  comments bigint,
  favourites bigint,
  coins bigint,
  likes bigint,
  shares bigint,
  PRIMARY KEY (video, time)
);
CREATE TABLE name (
  video bigint NOT NULL REFERENCES video (id),
  time bigint NOT NULL,
  title text NOT NULL,
  uploader text NOT NULL,
  PRIMARY KEY (video, time)
);
CREATE TABLE milestone (
  video bigint NOT NULL REFERENCES video (id),
  figure integer NOT NULL,
  mark bigint NOT NULL,
  time bigint NOT NULL,
  told boolean NOT NULL,
  PRIMARY KEY (video, figure, mark)
);
CREATE SEQUENCE list_position;
CREATE TABLE list_row (
  aid bigint PRIMARY KEY,
  entry text NOT NULL,
  position bigint NOT NULL DEFAULT nextval('list_position'),
  due bigint NOT NULL DEFAULT 0,
  lease_owner text,
  lease_until bigint NOT NULL DEFAULT 0,
  asked_at bigint NOT NULL DEFAULT 0,
  changed_at bigint NOT NULL DEFAULT 0,
  published bigint NOT NULL DEFAULT 0,
  hidden boolean NOT NULL DEFAULT false,
  pinned boolean NOT NULL DEFAULT false,
  figures text NOT NULL DEFAULT '',
  asked_by text
);
CREATE INDEX list_row_due ON list_row (due);
CREATE TABLE collector (
  id text PRIMARY KEY,
  started bigint NOT NULL,
  heartbeat bigint NOT NULL,
  last_round bigint NOT NULL DEFAULT 0,
  asked bigint NOT NULL DEFAULT 0
);
)sql",
    // Followed uploaders: what their checks learnt, and their followers.
    R"sql(
CREATE TABLE uploader (
  id bigserial PRIMARY KEY,
  mid bigint NOT NULL UNIQUE,
  name text NOT NULL DEFAULT '',
  newest bigint NOT NULL DEFAULT 0,
  checked bigint NOT NULL DEFAULT 0
);
CREATE TABLE follower (
  uploader bigint NOT NULL REFERENCES uploader (id),
  time bigint NOT NULL,
  last_seen bigint NOT NULL,
  followers bigint NOT NULL,
  following bigint,
  PRIMARY KEY (uploader, time)
);
)sql",
};
// A migration added without raising kPgSchemaVersion, or the reverse, stops the build here; the
// loop in MigratePgSchema indexes the array up to that version.
static_assert(std::size(kPgMigrations) == kPgSchemaVersion);

// Any number of the program's own: every program that migrates takes it.
constexpr const char *kMigrationLock = "SELECT pg_advisory_xact_lock(7411990028)";

} // namespace

bool MigratePgSchema(PgConnection &db, Error *error) {
  if (!db.Exec("BEGIN", error))
    return false;
  // Rolls back without passing the error on, so that the caller still sees the failure that led
  // here.
  auto fail = [&db] {
    db.Exec("ROLLBACK");
    return false;
  };
  // The lock comes before the first look at the schema and lasts until the transaction ends. A
  // second program waits here, then reads the version the first one committed and finds no steps
  // left to run.
  if (!db.Exec(kMigrationLock, error) ||
      !db.Exec("CREATE TABLE IF NOT EXISTS vexmoor_schema (version integer NOT NULL)", error))
    return fail();
  std::optional<PgRows> rows = db.Query("SELECT max(version) FROM vexmoor_schema", {}, error);
  if (!rows)
    return fail();
  // max() over an empty table still gives one row, holding NULL: a new database counts as version
  // 0 and takes every migration.
  const int version = rows->Null(0, 0) ? 0 : int(rows->Int(0, 0));
  if (version > kPgSchemaVersion) {
    Fail(error, {ErrorKind::kNewerSchema, "PostgreSQL at " + db.shown() +
                                              ": the history was made by a newer version (" +
                                              std::to_string(version) + ")"});
    return fail();
  }
  // Starts at the stored version, since migration i leads from i to i + 1: a schema at version 1
  // runs only the second entry. All steps share the transaction, so a failure in one leaves the
  // schema as it was.
  for (int step = version; step < kPgSchemaVersion; ++step)
    if (!db.Exec(kPgMigrations[step], error))
      return fail();
  // Deleting first keeps the table at a single row. A schema already up to date is not written to
  // at all.
  if (version < kPgSchemaVersion && (!db.Exec("DELETE FROM vexmoor_schema", error) ||
                                     !db.Query("INSERT INTO vexmoor_schema (version) VALUES ($1)",
                                               {PgInt(kPgSchemaVersion)}, error)))
    return fail();
  return db.Exec("COMMIT", error) || fail();
}

std::unique_ptr<PgStore> PgStore::Open(const std::string &address, Error *error) {
  std::unique_ptr<PgConnection> db = PgConnection::Open(address, error);
  // On a failed migration the connection goes with the unique_ptr, and the error is the one
  // MigratePgSchema set.
  if (db == nullptr || !MigratePgSchema(*db, error))
    return nullptr;
  return std::unique_ptr<PgStore>(new PgStore(std::move(db)));
}

// The reader gets a connection of its own, so its transactions are separate from this store's. It
// does not run the migrations again.
std::unique_ptr<FigureStore> PgStore::OpenReader(const Clock &, Error *error) {
  std::unique_ptr<PgConnection> db = PgConnection::Open(m_db->address(), error);
  if (db == nullptr)
    return nullptr;
  return std::unique_ptr<PgStore>(new PgStore(std::move(db)));
}

bool PgStore::Begin(Error *error) {
  // The told marks kept from earlier transactions stay: one another
  // collector told since only costs an insert that finds it there.
  if (!m_db->Connected()) {
    m_ids.clear();
    if (!m_db->Reconnect(error))
      return false;
  }
  return m_db->Exec("BEGIN", error);
}

// A false return leaves no transaction open and the told marks forgotten, so the same observations
// can be recorded again after a new Begin.
bool PgStore::Commit(Error *error) {
  if (m_db->Exec("COMMIT", error))
    return true;
  Rollback();
  return false;
}

void PgStore::Rollback() {
  // Marks added to m_told during the transaction vanish from the table with it. Kept here, they
  // would make TellMilestones skip them on the next try; cleared, they are read again. This has to
  // happen even when the connection is gone.
  m_told.clear();
  if (m_db->InTransaction())
    m_db->Exec("ROLLBACK");
}

bool PgStore::BeginReads() {
  if (!m_db->Connected() && !m_db->Reconnect())
    return false;
  // Repeatable read gives all reads up to EndReads the same snapshot, so that samples recorded
  // meanwhile by others cannot make two reads disagree.
  return m_db->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void PgStore::EndReads() {
  if (m_db->InTransaction())
    m_db->Exec("COMMIT");
}

std::optional<std::int64_t> PgStore::VideoId(std::string_view av, bool create, Error *error) {
  const std::string key(av);
  if (auto it = m_ids.find(key); it != m_ids.end())
    return it->second;
  // ON CONFLICT DO NOTHING returns no id for a row already there, so the second half of the union
  // looks it up. For a new video that half still sees the table as it was before the insert, and
  // the id comes from made alone.
  std::optional<PgRows> rows =
      create ? m_db->Query("WITH made AS (INSERT INTO video (av) VALUES ($1) ON CONFLICT (av) DO "
                           "NOTHING RETURNING id) SELECT id FROM made UNION ALL "
                           "SELECT id FROM video WHERE av = $1",
                           {key}, error)
             : m_db->Query("SELECT id FROM video WHERE av = $1", {key}, error);
  if (!rows || rows->Count() == 0)
    return std::nullopt;
  const std::int64_t id = rows->Int(0, 0);
  m_ids.emplace(key, id);
  return id;
}

// Compares the observation with the sample and name in force at its time, then either extends that
// sample or inserts a new one. Needs an open transaction around it: the id, name, sample and
// milestones are separate statements that must stand or fall together.
bool PgStore::Record(const Observation &o, Error *error, std::vector<Milestone> *crossed) {
  Error why;
  const auto id = VideoId(o.av, true, &why);
  if (!id)
    return Fail(error, why ? why : Error{ErrorKind::kOther, "no id for the video"});
  // The sample and the name in force at the observation's time, in one trip.
  std::optional<PgRows> last = m_db->Query(
      "SELECT s.time, s.last_seen, s.plays, s.danmaku, s.comments, s.favourites, s.coins, "
      "s.likes, s.shares, n.title, n.uploader FROM "
      "(SELECT 1) one LEFT JOIN LATERAL (SELECT * FROM sample WHERE video = $1 AND time <= $2 "
      "ORDER BY time DESC LIMIT 1) s ON true LEFT JOIN LATERAL (SELECT title, uploader FROM name "
      "WHERE video = $1 AND time <= $2 ORDER BY time DESC LIMIT 1) n ON true",
      {PgInt(*id), PgInt(o.time)}, error);
  if (!last)
    return false;
  std::optional<Sample> previous;
  // The one-row subquery with left joins gives a row even for a video without samples or names;
  // NULL in column 0 then means no sample and NULL in column 9 no name.
  if (!last->Null(0, 0)) {
    previous.emplace();
    previous->time = last->Int(0, 0);
    previous->lastSeen = last->Int(0, 1);
    for (int f = 0; f < kFigureCount; ++f)
      previous->figures[f] = last->Figure(0, 2 + f);
  }
  if (previous && previous->time == o.time)
    return true; // recorded already
  const bool nameChanged =
      last->Null(0, 9) || last->Text(0, 9) != o.title || last->Text(0, 10) != o.uploader;
  if (nameChanged && !m_db->Query("INSERT INTO name (video, time, title, uploader) VALUES ($1, "
                                  "$2, $3, $4) ON CONFLICT DO NOTHING",
                                  {PgInt(*id), PgInt(o.time), o.title, o.uploader}, error))
    return false;
  // Nothing changed, so the sample in force only lasts longer: one from 100 seen again at 160 gets
  // last_seen 160. A late observation for 130 then leaves 160 alone, thanks to greatest.
  if (previous && !nameChanged && previous->figures == o.figures)
    return m_db
        ->Query("UPDATE sample SET last_seen = greatest(last_seen, $3) WHERE video = $1 AND "
                "time = $2",
                {PgInt(*id), PgInt(previous->time), PgInt(o.time)}, error)
        .has_value();
  std::vector<PgValue> values = {PgInt(*id), PgInt(o.time)};
  for (int f = 0; f < kFigureCount; ++f)
    values.push_back(PgFigure(o.figures[f]));
  // $2 serves as both time and last_seen, since a new sample has been seen just once. The figures
  // follow as $3 to $9, in figure order.
  if (!m_db->Query("INSERT INTO sample (video, time, last_seen, plays, danmaku, comments, "
                   "favourites, coins, likes, shares) VALUES ($1, $2, $2, $3, $4, $5, $6, $7, "
                   "$8, $9) ON CONFLICT DO NOTHING",
                   values, error))
    return false;
  // Only the name changed; with the same figures no further mark can have been passed.
  if (previous && previous->figures == o.figures)
    return true;
  return TellMilestones(*id, o.av,
                        previous ? std::optional<Figures>(previous->figures) : std::nullopt,
                        o.figures, o.time, crossed, error);
}

// Keeps a row for each mark the new figures have reached and that has none yet, and adds to
// crossed those passed since the figures before. On false the caller must roll back, which also
// drops what was added to m_told.
bool PgStore::TellMilestones(std::int64_t id, std::string_view av,
                             const std::optional<Figures> &before, const Figures &after,
                             std::int64_t time, std::vector<Milestone> *crossed, Error *error) {
  // The table is read once per video, then m_told answers. It holds every mark with a row,
  // including those stored with told false.
  auto told = m_told.find(id);
  if (told == m_told.end()) {
    std::optional<PgRows> rows =
        m_db->Query("SELECT figure, mark FROM milestone WHERE video = $1", {PgInt(id)}, error);
    if (!rows)
      return false;
    told = m_told.emplace(id, std::set<std::pair<int, std::int64_t>>{}).first;
    for (int r = 0; r < rows->Count(); ++r)
      told->second.emplace(int(rows->Int(r, 0)), rows->Int(r, 1));
  }
  for (const MilestoneMarks &marks : kMilestoneMarks) {
    const std::optional<std::int64_t> value = after[marks.figure];
    if (!value)
      continue;
    std::optional<std::int64_t> was;
    if (before)
      was = (*before)[marks.figure];
    for (std::int64_t mark : marks.marks) {
      // A mark of 0 is no mark: any count would reach it.
      if (mark == 0 || *value < mark || told->second.count({marks.figure, mark}) != 0)
        continue;
      // Going from 9,900 to 10,050 passes a mark of 10,000 and is told. A video first seen at
      // 50,000, or a figure hidden before, has no earlier value: the mark is stored with told
      // false and never announced later.
      const bool tell = was && *was < mark;
      // Another collector may have kept it first: then it is theirs to tell.
      std::optional<PgRows> kept =
          m_db->Query("INSERT INTO milestone (video, figure, mark, time, told) VALUES ($1, $2, "
                      "$3, $4, $5) ON CONFLICT DO NOTHING RETURNING told",
                      {PgInt(id), PgInt(marks.figure), PgInt(mark), PgInt(time),
                       std::string(tell ? "true" : "false")},
                      error);
      if (!kept)
        return false;
      // Remembered even when the insert found a row by another collector, so that the next
      // observation does not try again.
      told->second.emplace(marks.figure, mark);
      // RETURNING gives a row only for an insert that took place, so among several collectors one
      // announces the mark.
      if (tell && kept->Count() == 1 && crossed != nullptr)
        crossed->push_back({std::string(av), marks.figure, mark, time});
    }
  }
  return true;
}

// Asks the table, not m_told, and does not filter on the told column: marks kept silently are
// listed too, in ascending order.
std::vector<std::int64_t> PgStore::ToldMilestones(std::string_view av, int figure, Error *error) {
  std::vector<std::int64_t> marks;
  std::optional<PgRows> rows = m_db->Query(
      "SELECT m.mark FROM milestone m JOIN video v ON v.id = m.video WHERE v.av = $1 AND "
      "m.figure = $2 ORDER BY m.mark",
      {std::string(av), PgInt(figure)}, error);
  for (int r = 0; rows && r < rows->Count(); ++r)
    marks.push_back(rows->Int(r, 0));
  return marks;
}

bool PgStore::ThinStep(std::int64_t, Error *) { return false; }
bool PgStore::Fold(Error *) { return true; }

} // namespace vexmoor::history
