// Opening the store: the schema and its migrations, moving a broken file
// aside, and the statements every other part uses.

#include "history/store_internal.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace vexmoor::history {

namespace {

// Migration i brings the schema from version i to i + 1.
constexpr const char *kMigrations[] = {
    R"sql(
CREATE TABLE video (
  id INTEGER PRIMARY KEY,
  av TEXT NOT NULL UNIQUE,
  hourly_done INTEGER NOT NULL DEFAULT 0,
  daily_done INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE TABLE sample (
  video INTEGER NOT NULL REFERENCES video (id),
  time INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  plays INTEGER,
  danmaku INTEGER,
  comments INTEGER,
  favourites INTEGER,
  coins INTEGER,
  PRIMARY KEY (video, time)
) STRICT, WITHOUT ROWID;
CREATE TABLE recent (
  video INTEGER NOT NULL REFERENCES video (id),
  time INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  plays INTEGER,
  danmaku INTEGER,
  comments INTEGER,
  favourites INTEGER,
  coins INTEGER,
  PRIMARY KEY (video, time)
) STRICT, WITHOUT ROWID;
CREATE VIEW samples AS SELECT * FROM sample UNION ALL SELECT * FROM recent;
CREATE TABLE name (
  video INTEGER NOT NULL REFERENCES video (id),
  time INTEGER NOT NULL,
  title TEXT NOT NULL,
  uploader TEXT NOT NULL,
  PRIMARY KEY (video, time)
) STRICT, WITHOUT ROWID;
)sql",
    // Likes and shares (older samples have none); the milestones told.
    R"sql(
ALTER TABLE sample ADD COLUMN likes INTEGER;
ALTER TABLE sample ADD COLUMN shares INTEGER;
ALTER TABLE recent ADD COLUMN likes INTEGER;
ALTER TABLE recent ADD COLUMN shares INTEGER;
DROP VIEW samples;
CREATE VIEW samples AS SELECT * FROM sample UNION ALL SELECT * FROM recent;
CREATE TABLE milestone (
  video INTEGER NOT NULL REFERENCES video (id),
  figure INTEGER NOT NULL,
  mark INTEGER NOT NULL,
  time INTEGER NOT NULL,
  told INTEGER NOT NULL,
  PRIMARY KEY (video, figure, mark)
) STRICT, WITHOUT ROWID;
)sql",
    // Followed uploaders: what their checks learnt, and their followers.
    R"sql(
CREATE TABLE uploader (
  id INTEGER PRIMARY KEY,
  mid INTEGER NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  newest INTEGER NOT NULL DEFAULT 0,
  checked INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE TABLE follower (
  uploader INTEGER NOT NULL REFERENCES uploader (id),
  time INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  followers INTEGER NOT NULL,
  following INTEGER,
  PRIMARY KEY (uploader, time)
) STRICT, WITHOUT ROWID;
)sql",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

// Inserts `rows` new samples, each bound as its video, its time (its last
// sighting too) and its figures.
std::string InsertSamples(int rows) {
  std::string sql = "INSERT INTO recent (video, time, last_seen, plays, danmaku, comments, "
                    "favourites, coins, likes, shares) VALUES ";
  for (int row = 0; row < rows; ++row) {
    const int p = row * (2 + kFigureCount);
    sql += row == 0 ? "(" : ", (";
    sql +=
        "?" + std::to_string(p + 1) + ", ?" + std::to_string(p + 2) + ", ?" + std::to_string(p + 2);
    for (int f = 0; f < kFigureCount; ++f)
      sql += ", ?" + std::to_string(p + 3 + f);
    sql += ")";
  }
  return sql;
}

std::string UtcStamp(std::int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
  return buffer;
}

// Moves a broken file (and its write-ahead log) aside; never overwrites it.
bool MoveAside(const std::string &path, const Clock &clock, std::string *aside, std::string *why) {
  const std::string stamp = UtcStamp(clock.Now());
  std::string target = path + ".broken-" + stamp;
  for (int n = 2; std::filesystem::exists(target); ++n)
    target = path + ".broken-" + stamp + "-" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    *why = std::string("could not move it aside: ") + std::strerror(errno);
    return false;
  }
  std::rename((path + "-wal").c_str(), (target + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  *aside = target;
  return true;
}

// One attempt at opening and migrating.
std::unique_ptr<Database> OpenAttempt(const std::string &path, const StoreOptions &options,
                                      Error *error) {
  std::unique_ptr<Database> db = Database::Open(path, {true, options.openTimeoutMs}, error);
  if (!db)
    return nullptr;
  // Commits write the log without waiting for the disk; the log is copied
  // back (with its syncs) by the checkpointer's thread, and by a commit only
  // when the log has grown past the bound.
  const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                              "PRAGMA wal_autocheckpoint=" +
                              std::to_string(kAutoCheckpointPages) +
                              "; PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit) +
                              "; PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456";
  if (!db->Exec(pragmas, error) || !db->Exec("BEGIN IMMEDIATE", error))
    return nullptr;
  const std::optional<std::int64_t> version = db->QueryInt("PRAGMA user_version", error);
  if (!version)
    return nullptr;
  if (*version > kSchemaVersion) {
    Fail(error, {ErrorKind::kNewerSchema, "made by a newer version of the program"});
    return nullptr;
  }
  for (std::int64_t v = *version; v < kSchemaVersion; ++v)
    if (!db->Exec(kMigrations[v], error) ||
        !db->Exec("PRAGMA user_version=" + std::to_string(v + 1), error))
      return nullptr;
  // Reads the tables' roots, so that a damaged file shows now and not midway.
  if (!db->Exec("SELECT count(*) FROM video; SELECT max(time) FROM sample; SELECT max(time) "
                "FROM recent; SELECT max(time) FROM name; SELECT count(*) FROM milestone; "
                "SELECT count(*) FROM uploader; SELECT max(time) FROM follower",
                error) ||
      !db->Exec("COMMIT", error))
    return nullptr;
  db->SetBusyTimeout(options.busyTimeoutMs);
  return db;
}

// Two copies creating the file, or switching it to WAL, at the same moment
// can be told "busy" without the busy handler being asked; try again then.
std::unique_ptr<Database> OpenAttemptWhileBusy(const std::string &path, const StoreOptions &options,
                                               Error *error) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.openTimeoutMs);
  for (;;) {
    Error why;
    if (auto db = OpenAttempt(path, options, &why))
      return db;
    if (why.kind != ErrorKind::kLocked || std::chrono::steady_clock::now() >= deadline) {
      Fail(error, std::move(why));
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace

std::optional<std::int64_t> ParseFigure(std::string_view text) {
  if (text.empty() || text.size() > 18)
    return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

Store::Store(std::unique_ptr<Database> db, const StoreOptions &options)
    : m_db(std::move(db)), m_st(std::make_unique<Statements>()),
      m_cache(std::make_unique<SampleCache>()),
      m_checkpointer(std::make_unique<Checkpointer>(m_db->path(), options.idleCheckpointMs)) {}

Store::~Store() {
  m_checkpointer.reset();
  m_st.reset();
}

std::unique_ptr<Store> Store::Open(const std::string &path, const Clock &clock, Error *error,
                                   std::string *notice, const StoreOptions &options) {
  Error why;
  std::unique_ptr<Database> db = OpenAttemptWhileBusy(path, options, &why);
  if (!db && why.kind == ErrorKind::kBroken) {
    std::string aside, moveFailure;
    if (!MoveAside(path, clock, &aside, &moveFailure)) {
      Fail(error, {ErrorKind::kBroken, path + " is " + why.message + " and " + moveFailure});
      return nullptr;
    }
    if (notice != nullptr)
      *notice =
          path + " was " + why.message + "; moved it to " + aside + " and started a new history";
    db = OpenAttemptWhileBusy(path, options, &why);
  }
  if (!db) {
    Fail(error, {why.kind, "cannot use " + path + " (" + why.message + ")"});
    return nullptr;
  }
  std::unique_ptr<Store> store(new Store(std::move(db), options));
  if (!store->Prepare(&why)) {
    Fail(error, {why.kind, "cannot use " + path + " (" + why.message + ")"});
    return nullptr;
  }
  return store;
}

bool Store::Prepare(Error *error) {
  const std::string columns = std::string("SELECT ") + kSampleColumns + " ";
  std::vector<std::pair<Statement *, std::string>> list = {
      {&m_st->selectId, "SELECT id FROM video WHERE av = ?1"},
      {&m_st->insertVideo, "INSERT INTO video (av) VALUES (?1) ON CONFLICT DO NOTHING"},
      {&m_st->selectName,
       "SELECT title, uploader FROM name WHERE video = ?1 ORDER BY time DESC LIMIT 1"},
      {&m_st->insertName,
       "INSERT OR REPLACE INTO name (video, time, title, uploader) VALUES (?1, ?2, ?3, ?4)"},
      {&m_st->selectLast, columns + "FROM recent WHERE video = ?1 ORDER BY time DESC LIMIT 1"},
      {&m_st->touch, "UPDATE recent SET last_seen = max(last_seen, ?3) WHERE video = ?1 AND "
                     "time = ?2"},
      {&m_st->insertSample, InsertSamples(1)},
      {&m_st->insertSamples, InsertSamples(int(kSamplesAStatement))},
      {&m_st->names, "SELECT time, title, uploader FROM name WHERE video = ?1 ORDER BY time"},
      {&m_st->videos, "SELECT av FROM video ORDER BY id"},
      {&m_st->dataVersion, "PRAGMA data_version"},
      {&m_st->foldPick, "SELECT max(id) FROM (SELECT id FROM video WHERE id > ?1 ORDER BY id "
                        "LIMIT ?2)"},
      {&m_st->selectTold, "SELECT figure, mark FROM milestone WHERE video = ?1"},
      {&m_st->allIds, "SELECT id, av FROM video"},
      // In key order: each video's last row comes last.
      {&m_st->allNames, "SELECT video, time, title, uploader FROM name ORDER BY video, time"},
      // Each video's latest alone: the recent table may hold many of each
      // video's between folds, and two look-ups a video cost less than
      // reading them all.
      {&m_st->allLast, "SELECT video, " + std::string(kSampleColumns) +
                           " FROM video v CROSS JOIN recent r ON r.video = v.id AND r.time = "
                           "(SELECT max(time) FROM recent WHERE video = v.id)"},
      {&m_st->allTold, "SELECT video, figure, mark FROM milestone"},
      {&m_st->insertTold, "INSERT OR IGNORE INTO milestone (video, figure, mark, time, told) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)"},
  };
  const char *tables[] = {"sample", "recent"};
  for (int t = 0; t < 2; ++t) {
    const std::string from = std::string("FROM ") + tables[t] + " WHERE video = ?1 ";
    list.push_back(
        {&m_st->samples[t], columns + from + "AND time >= ?2 AND time < ?3 ORDER BY time"});
    list.push_back(
        {&m_st->sampleAt[t], columns + from + "AND time <= ?2 ORDER BY time DESC LIMIT 1"});
    list.push_back({&m_st->sampleFrom[t], columns + from + "AND time >= ?2 ORDER BY time LIMIT 1"});
    list.push_back({&m_st->first[t], columns + from + "ORDER BY time LIMIT 1"});
    list.push_back({&m_st->latest[t], columns + from + "ORDER BY time DESC LIMIT ?2"});
    list.push_back({&m_st->after[t], columns + from + "AND time > ?2 ORDER BY time LIMIT ?3"});
    list.push_back({&m_st->count[t], std::string("SELECT count(*) FROM ") + tables[t]});
  }
  // Folding moves every recent sample but each video's latest into the
  // folded table, one video at a time: a run of one video's keys is copied
  // and deleted in order, with no search for its latest row by row.
  list.push_back({&m_st->foldLatest, "SELECT video, max(time) FROM recent WHERE video > ?1 AND "
                                     "video <= ?2 GROUP BY video HAVING count(*) > 1"});
  list.push_back(
      {&m_st->fold[0], "INSERT INTO sample SELECT * FROM recent WHERE video = ?1 AND time < ?2"});
  list.push_back({&m_st->fold[1], "DELETE FROM recent WHERE video = ?1 AND time < ?2"});
  for (auto &[statement, sql] : list)
    if (!(*statement = m_db->Prepare(sql, error)).valid())
      return false;
  return true;
}

} // namespace vexmoor::history
