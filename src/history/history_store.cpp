/*
 * Keeps each video's figures and names in an SQLite file. New samples go into the table recent;
 * folding moves them, except each video's latest, into the table sample, where thinning later
 * drops some. A video's rows in sample are therefore older than its rows in recent, and the
 * readers rely on this when they choose which table to ask first. Writes run as Begin, then
 * Record, FoldStep or ThinLevel, then Commit, or Rollback on failure. A commit wakes a thread that
 * copies the write-ahead log back. The connection has no mutex, so a Store must be used by one
 * thread at a time.
 */
#include "history/history_store.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vexmoor::history {

namespace {

// Long enough for another copy of the program to finish a refresh, short
// enough that a file locked by some other program costs little at start-up.
constexpr int kBusyTimeoutMs = 2000;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
// Samples are all kept for 7 days, then thinned to one an hour, and past 90 days to one a day.
// ThinStep rounds both limits down to whole buckets, so a sample can stay a little longer.
constexpr std::int64_t kKeepEverySample = 7 * kDay;
constexpr std::int64_t kKeepHourly = 90 * kDay;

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
};
// A new migration needs kSchemaVersion raised with it, or the build stops here. OpenAttempt starts
// from the file's own version, so an entry already applied to a file is not run on it again.
static_assert(std::size(kMigrations) == kSchemaVersion);

// Zero means that the real clock is used, so a test cannot set the time to 0. Atomic, so that Now
// can be called on one thread while another sets it.
std::atomic<std::int64_t> g_nowOverride{0};

// Rounds down below zero too, where division alone would round up. For t = -1 and unit = 3600 the
// quotient is 0 and the remainder -1, so q becomes -1 and the result is -3600.
std::int64_t FloorTo(std::int64_t t, std::int64_t unit) {
  std::int64_t q = t / unit;
  if (t % unit < 0)
    --q;
  return q * unit;
}

enum class Trouble { kNone, kBroken, kOther };

// Only kBroken makes Open move the file aside, so just the two codes for damaged content lead to
// it; a lock or a full disk must not cost the user the history. The low byte is SQLite's primary
// code: SQLITE_CORRUPT_INDEX, 779, gives 779 - 768 = 11, which is SQLITE_CORRUPT.
Trouble Classify(int rc) {
  switch (rc & 0xFF) {
  case SQLITE_OK:
  case SQLITE_ROW:
  case SQLITE_DONE:
    return Trouble::kNone;
  case SQLITE_NOTADB:
  case SQLITE_CORRUPT:
    return Trouble::kBroken;
  default:
    return Trouble::kOther;
  }
}

// Uses fixed wording for common failures and SQLite's own message for the rest. db may be null, as
// when a failed open has already closed the connection; the text then comes from the code alone.
std::string Describe(int rc, sqlite3 *db) {
  switch (rc & 0xFF) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return "locked by another program";
  case SQLITE_READONLY:
  case SQLITE_PERM:
    return "read-only";
  case SQLITE_NOTADB:
    return "not a database";
  case SQLITE_CORRUPT:
    return "corrupt";
  case SQLITE_FULL:
    return "disk full";
  default:
    break;
  }
  const char *message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return message != nullptr ? message : sqlite3_errstr(rc);
}

int Exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Owns one prepared statement. Finalizing null does nothing, so one that was never prepared is
// fine, but a copy would finalize the same statement twice.
struct Statement {
  sqlite3_stmt *stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Binds, steps to the end or the first row; the statement is reset by the
// caller's next Run.
class Run {
public:
  // sqlite3_reset keeps the old bindings, so they are cleared too; otherwise a parameter left
  // unbound would carry the value of the previous use.
  explicit Run(sqlite3_stmt *stmt) : m_stmt(stmt) {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }
  // Resets even when the caller stopped after one row, because a SELECT left midway would keep its
  // read open on the connection.
  ~Run() { sqlite3_reset(m_stmt); }
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;
  Run &Int(int index, std::int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
  }
  // A hidden figure is stored as NULL and not as 0, so that ColumnFigure can tell the two apart
  // when reading it back.
  Run &Figure(int index, const std::optional<std::int64_t> &value) {
    if (value)
      sqlite3_bind_int64(m_stmt, index, *value);
    else
      sqlite3_bind_null(m_stmt, index);
    return *this;
  }
  Run &Text(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the text has to live only for this call.
    // The size is passed because a string_view need not end in a zero byte.
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return m_rc = sqlite3_step(m_stmt); }
  bool Row() const { return m_rc == SQLITE_ROW; }
  std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(m_stmt, column); }
  bool ColumnNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
  std::optional<std::int64_t> ColumnFigure(int column) const {
    if (ColumnNull(column))
      return std::nullopt;
    return ColumnInt(column);
  }
  std::string ColumnText(int column) const {
    // The text is asked for before its size, since reading it may convert the value and the size
    // must be that of the converted form.
    const auto *text = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char *>(text), size);
  }
  int rc() const { return m_rc; }

private:
  sqlite3_stmt *m_stmt;
  int m_rc = SQLITE_OK;
};

// Relies on the column order time, last_seen, then the figures as Sample::figures has them. The
// queries for whole samples in Prepare list them in this order, so a change to one must be made in
// all of them and here.
Sample ReadSample(const Run &run) {
  Sample sample;
  sample.time = run.ColumnInt(0);
  sample.lastSeen = run.ColumnInt(1);
  for (int i = 0; i < kFigureCount; ++i)
    sample.figures[i] = run.ColumnFigure(2 + i);
  return sample;
}

bool Fail(int rc, sqlite3 *db, std::string *error) {
  if (error != nullptr)
    *error = Describe(rc, db);
  return false;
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
bool MoveAside(const std::string &path, std::string *aside, std::string *error) {
  // When the name is taken, as when two files are moved within one second, the loop tries the same
  // name with -2, then -3 and so on.
  std::string target = path + ".broken-" + UtcStamp(Now());
  for (int n = 2; std::filesystem::exists(target); ++n)
    target = path + ".broken-" + UtcStamp(Now()) + "-" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    if (error != nullptr)
      *error = std::string("could not move it aside: ") + std::strerror(errno);
    return false;
  }
  // SQLite looks for the log under the database's name plus -wal, so it has to move along, and it
  // must not stay to be taken for the new file's log. Often there is none, so the result is not
  // checked. The -shm file is only an index of the log, which SQLite rebuilds.
  std::rename((path + "-wal").c_str(), (target + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  *aside = target;
  return true;
}

} // namespace

std::int64_t Now() {
  const std::int64_t override = g_nowOverride.load();
  return override != 0 ? override : std::int64_t(std::time(nullptr));
}

void SetNowForTests(std::int64_t seconds) { g_nowOverride.store(seconds); }

// Takes plain digits only: an empty text, a sign, a space or a separator gives nullopt. The limit
// of 18 digits rules out overflow without a check at each step, as 999999999999999999 is below
// INT64_MAX, about 9.2e18.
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

// Copies the write-ahead log back into the file on a connection and a thread
// of its own, shortly after each commit, so that no recording waits for it.
class Store::Checkpointer {
public:
  explicit Checkpointer(std::string path) : m_path(std::move(path)), m_thread([this] { Run(); }) {}
  ~Checkpointer() {
    {
      // Set under the mutex, so that the thread cannot miss it between testing its condition and
      // falling asleep. The join below then waits for a checkpoint under way to end.
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  // Calls that arrive before the thread looks are merged into one checkpoint. Nothing is lost,
  // since a checkpoint is not tied to a single commit.
  void Poke() {
    {
      std::lock_guard lock(m_mutex);
      m_poked = true;
    }
    m_wake.notify_one();
  }

private:
  void Run() {
    sqlite3 *db = nullptr;
    // If this connection cannot be opened, the thread ends and later pokes have no effect. The
    // handle is closed even so, because SQLite may hand one out with a failed open.
    if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return;
    }
    for (;;) {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || m_poked; });
      if (m_stop)
        break;
      // Cleared before the checkpoint and not after it, so that a commit made meanwhile sets it
      // again and gets another round. The lock is released first, so that Poke, and with it
      // Commit, does not wait for the disk.
      m_poked = false;
      lock.unlock();
      // PASSIVE copies what it can without waiting for readers or writers; the rest is left for a
      // later checkpoint.
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close(db);
  }

  std::string m_path;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_poked = false;
  std::thread m_thread; // last: starts once the rest is ready
};

// Prepare fills these except for figure, which ForEachFigure prepares on first use. In fold the
// two entries are not the same query for two tables but two steps, the copy and then the delete.
struct Store::Statements {
  Statement selectId, insertVideo, selectName, insertName, selectLast, touch, insertSample;
  Statement names, videos, dataVersion, foldPick;
  // [0] the folded samples, [1] the recent ones (each video's latest among them).
  Statement samples[2], sampleAt[2], first[2], latest[2], count[2], fold[2];
  Statement figure[2][kFigureCount];
};

Store::Store(sqlite3 *db) : m_db(db), m_st(std::make_unique<Statements>()) {}

Store::~Store() {
  // The order matters: the thread is joined and its connection closed, then the statements are
  // finalized, since sqlite3_close refuses a connection that still has statements.
  m_checkpointer.reset();
  m_st.reset();
  sqlite3_close(m_db);
}

namespace {

// One attempt at opening; the result code tells a broken file from others.
int OpenAttempt(const std::string &path, sqlite3 **out) {
  // Before SQLite's first use only; later calls are refused, harmlessly. The
  // statistics would take a global lock on every allocation.
  static const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)kNoMemoryStatistics;
  sqlite3 *db = nullptr;
  // One thread per connection: SQLite need not lock around every call.
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Failures leave through here. Closing the connection also rolls back the transaction begun
  // below, so a migration that fails halfway leaves the schema as it was.
  auto fail = [&](int code) {
    sqlite3_close(db);
    *out = nullptr;
    return code;
  };
  if (rc != SQLITE_OK)
    return fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // SQLite opens a write-protected file for reading only instead of failing. Without this check
  // the trouble would show only at a later write.
  if (sqlite3_db_readonly(db, "main") == 1)
    return fail(SQLITE_READONLY);
  if ((rc = Exec(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK)
    return fail(rc);
  // Commits write the log without waiting for the disk; the log is copied
  // back (with its syncs) by the checkpointer's thread, never by a commit.
  if ((rc = Exec(db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; "
                     "PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456")) != SQLITE_OK)
    return fail(rc);
  // Takes the write lock before the version is read. Of two copies starting together, the second
  // waits here and then finds the schema in place; reading first would let both run the same
  // migration.
  if ((rc = Exec(db, "BEGIN IMMEDIATE")) != SQLITE_OK)
    return fail(rc);
  int version = 0;
  {
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      version = sqlite3_column_int(stmt, 0);
      rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
  }
  if (rc != SQLITE_OK)
    return fail(rc);
  // The made-up code is 1001, and 1001 & 0xFF is 233, which Classify takes for kOther. So a newer
  // file is not moved aside, and Open can compare the full value to word its message.
  if (version > kSchemaVersion)
    return fail(SQLITE_ERROR + 1000); // made by a newer program
  // A new file has version 0 and goes through the whole list. The version is set in the same
  // transaction as the tables, so a crash cannot leave one without the other.
  for (int v = version; v < kSchemaVersion; ++v) {
    if ((rc = Exec(db, kMigrations[v])) != SQLITE_OK)
      return fail(rc);
    const std::string set = "PRAGMA user_version=" + std::to_string(v + 1);
    if ((rc = Exec(db, set.c_str())) != SQLITE_OK)
      return fail(rc);
  }
  // Reads the tables' roots, so that a damaged file shows now and not midway.
  if ((rc = Exec(db, "SELECT count(*) FROM video; SELECT max(time) FROM sample; SELECT max(time) "
                     "FROM recent; "
                     "SELECT max(time) FROM name")) != SQLITE_OK)
    return fail(rc);
  if ((rc = Exec(db, "COMMIT")) != SQLITE_OK)
    return fail(rc);
  *out = db;
  return SQLITE_OK;
}

// Two copies creating the file, or switching it to WAL, at the same moment
// can be told "busy" without the busy handler being asked; try again then.
int OpenAttemptWhileBusy(const std::string &path, sqlite3 **out) {
  // The deadline is looked at only after an attempt has failed, and an attempt can itself wait for
  // the busy timeout, so the whole may take longer than kBusyTimeoutMs.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int rc = OpenAttempt(path, out);
    const int primary = rc & 0xFF;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
        std::chrono::steady_clock::now() >= deadline)
      return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace

// Tries the file, and if its content is broken, moves it aside and tries once more with a new one.
// A second failure of whatever kind is reported and not repaired, so notice can be set even when
// the result is null.
std::unique_ptr<Store> Store::Open(const std::string &path, std::string *error,
                                   std::string *notice) {
  sqlite3 *db = nullptr;
  int rc = OpenAttemptWhileBusy(path, &db);
  if (Classify(rc) == Trouble::kBroken) {
    std::string aside, why;
    if (!MoveAside(path, &aside, &why)) {
      if (error != nullptr)
        *error = path + " is " + Describe(rc, nullptr) + " and " + why;
      return nullptr;
    }
    if (notice != nullptr)
      *notice = path + " was " + Describe(rc, nullptr) + "; moved it to " + aside +
                " and started a new history";
    rc = OpenAttemptWhileBusy(path, &db);
  }
  if (rc != SQLITE_OK) {
    if (error != nullptr)
      *error = "cannot use " + path + " (" +
               (rc == SQLITE_ERROR + 1000 ? std::string("made by a newer version of the program")
                                          : Describe(rc, nullptr)) +
               ")";
    return nullptr;
  }
  // From here on the Store owns db, and its destructor closes it if Prepare fails. The message is
  // therefore built while the Store still lives.
  std::unique_ptr<Store> store(new Store(db));
  store->m_checkpointer = std::make_unique<Checkpointer>(path);
  if (!store->Prepare()) {
    if (error != nullptr)
      *error = "cannot use " + path + " (" + sqlite3_errmsg(db) + ")";
    return nullptr;
  }
  return store;
}

// Compiles the statements once, so that later uses only bind and step. After a failure some are
// still null; Open then drops the Store before a caller can use them.
bool Store::Prepare() {
  std::vector<std::pair<Statement *, std::string>> list = {
      {&m_st->selectId, "SELECT id FROM video WHERE av = ?1"},
      {&m_st->insertVideo, "INSERT INTO video (av) VALUES (?1) ON CONFLICT DO NOTHING"},
      {&m_st->selectName,
       "SELECT title, uploader FROM name WHERE video = ?1 ORDER BY time DESC LIMIT 1"},
      {&m_st->insertName,
       "INSERT OR REPLACE INTO name (video, time, title, uploader) VALUES (?1, ?2, ?3, ?4)"},
      {&m_st->selectLast, "SELECT time, last_seen, plays, danmaku, comments, favourites, coins "
                          "FROM recent WHERE video = ?1 ORDER BY time DESC LIMIT 1"},
      {&m_st->touch, "UPDATE recent SET last_seen = max(last_seen, ?3) WHERE video = ?1 AND "
                     "time = ?2"},
      {&m_st->insertSample, "INSERT INTO recent (video, time, last_seen, plays, danmaku, comments, "
                            "favourites, coins) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7)"},
      {&m_st->names, "SELECT time, title, uploader FROM name WHERE video = ?1 ORDER BY time"},
      {&m_st->videos, "SELECT av FROM video ORDER BY id"},
      {&m_st->dataVersion, "PRAGMA data_version"},
      {&m_st->foldPick, "SELECT max(id) FROM (SELECT id FROM video WHERE id > ?1 ORDER BY id "
                        "LIMIT ?2)"},
  };
  const char *tables[] = {"sample", "recent"};
  const std::string columns =
      "SELECT time, last_seen, plays, danmaku, comments, favourites, coins ";
  // Both tables have the same columns, so each query is made twice. The samples query leaves out
  // its upper bound ?3, while the one in ForEachFigure includes it.
  for (int t = 0; t < 2; ++t) {
    const std::string from = std::string("FROM ") + tables[t] + " WHERE video = ?1 ";
    list.push_back(
        {&m_st->samples[t], columns + from + "AND time >= ?2 AND time < ?3 ORDER BY time"});
    list.push_back(
        {&m_st->sampleAt[t], columns + from + "AND time <= ?2 ORDER BY time DESC LIMIT 1"});
    list.push_back({&m_st->first[t], columns + from + "ORDER BY time LIMIT 1"});
    list.push_back({&m_st->latest[t], columns + from + "ORDER BY time DESC LIMIT ?2"});
    list.push_back({&m_st->count[t], std::string("SELECT count(*) FROM ") + tables[t]});
  }
  // Moves every recent sample but each video's latest into the folded table.
  list.push_back({&m_st->fold[0],
                  "INSERT INTO sample SELECT r.* FROM recent AS r JOIN (SELECT video, max(time) "
                  "AS latest FROM recent WHERE video > ?1 AND video <= ?2 GROUP BY video) AS l "
                  "ON r.video = l.video AND r.time < l.latest"});
  // Must run after the copy and with the same range of videos: the two together are a move, and
  // the caller's transaction makes it whole. The latest row has to stay, because Record looks for
  // a video's last sample in recent only.
  list.push_back({&m_st->fold[1],
                  "DELETE FROM recent WHERE video > ?1 AND video <= ?2 AND (video, time) NOT IN "
                  "(SELECT video, max(time) FROM recent WHERE video > ?1 AND video <= ?2 "
                  "GROUP BY video)"});
  for (const auto &[statement, sql] : list)
    if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement->stmt,
                           nullptr) != SQLITE_OK)
      return false;
  return true;
}

bool Store::Begin(std::string *error) {
  // IMMEDIATE takes the write lock now, so a busy file shows here and not halfway through. It also
  // keeps other connections from committing between the version check below and our own writes.
  const int rc = Exec(m_db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK)
    return Fail(rc, m_db, error);
  // Another connection's commit moves the data version: what we remember of
  // each video's last sample may then be out of date.
  Run version(m_st->dataVersion.stmt);
  // Our own commits do not move the data version, so m_last can serve from one refresh to the
  // next. A version that cannot be read becomes -1, which always clears it.
  const std::int64_t now = version.Step() == SQLITE_ROW ? version.ColumnInt(0) : -1;
  if (now != m_dataVersion || now < 0)
    m_last.clear();
  m_dataVersion = now;
  return true;
}

bool Store::Commit(std::string *error) {
  const int rc = Exec(m_db, "COMMIT");
  if (rc == SQLITE_OK) {
    if (m_checkpointer)
      m_checkpointer->Poke();
    return true;
  }
  // A failed commit, for example on a busy file, can leave the transaction open, and the next
  // BEGIN would then be refused.
  Rollback();
  return Fail(rc, m_db, error);
}

// Record updates m_last as it writes, so after a rollback it may hold rows that are gone; cleared,
// it is read from the tables again. SQLite ends the transaction by itself after some errors, so
// ROLLBACK is sent only while one is still open.
void Store::Rollback() {
  m_last.clear();
  if (sqlite3_get_autocommit(m_db) == 0)
    Exec(m_db, "ROLLBACK");
}

// Looks in m_ids, then in the table, and with create set inserts the video and looks again for its
// id. Both an unknown video and a failure give nullopt; the error text is cleared for the first
// and filled for the second.
std::optional<std::int64_t> Store::VideoId(std::string_view av, bool create, std::string *error) {
  const std::string key(av);
  if (auto it = m_ids.find(key); it != m_ids.end())
    return it->second;
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      // The inner block ends this Run, and so resets the select, before the insert starts.
      Run select(m_st->selectId.stmt);
      select.Text(1, av);
      if (select.Step() == SQLITE_ROW) {
        const std::int64_t id = select.ColumnInt(0);
        m_ids.emplace(key, id);
        return id;
      }
      if (select.rc() != SQLITE_DONE) {
        Fail(select.rc(), m_db, error);
        return std::nullopt;
      }
    }
    if (!create || attempt == 1)
      break;
    Run insert(m_st->insertVideo.stmt);
    insert.Text(1, av);
    if (insert.Step() != SQLITE_DONE) {
      Fail(insert.rc(), m_db, error);
      return std::nullopt;
    }
  }
  if (error != nullptr)
    error->clear();
  return std::nullopt;
}

// Must run between Begin and Commit. A reading with the same name and figures as the last one only
// moves last_seen; otherwise a row is added. Equal readings at 100, 160 and 220 make one row with
// time 100 and last_seen 220, and a new play count at 280 starts a second row.
bool Store::Record(const Observation &o, std::string *error) {
  const auto id = VideoId(o.av, true, error);
  if (!id)
    return false;
  // The last name and sample are read from the tables once, and later calls go by m_last until
  // Begin or Rollback clears it. Nothing is put into it when one of the reads fails.
  auto cached = m_last.find(*id);
  if (cached == m_last.end()) {
    Last last;
    {
      Run name(m_st->selectName.stmt);
      name.Int(1, *id);
      if (name.Step() == SQLITE_ROW)
        last.name = std::pair(name.ColumnText(0), name.ColumnText(1));
      else if (name.rc() != SQLITE_DONE)
        return Fail(name.rc(), m_db, error);
    }
    Run sample(m_st->selectLast.stmt);
    sample.Int(1, *id);
    if (sample.Step() == SQLITE_ROW)
      last.sample = ReadSample(sample);
    else if (sample.rc() != SQLITE_DONE)
      return Fail(sample.rc(), m_db, error);
    cached = m_last.emplace(*id, std::move(last)).first;
  }
  Last &last = cached->second;
  const bool nameChanged =
      !last.name || last.name->first != o.title || last.name->second != o.uploader;
  if (nameChanged) {
    // The key is video and time, so a second name within the same second replaces the first
    // instead of failing.
    Run insert(m_st->insertName.stmt);
    insert.Int(1, *id).Int(2, o.time).Text(3, o.title).Text(4, o.uploader);
    if (insert.Step() != SQLITE_DONE)
      return Fail(insert.rc(), m_db, error);
    last.name = std::pair(o.title, o.uploader);
  }
  const std::optional<Sample> &previous = last.sample;
  if (previous && !nameChanged && previous->figures == o.figures && o.time >= previous->time) {
    Run touch(m_st->touch.stmt);
    touch.Int(1, *id).Int(2, previous->time).Int(3, o.time);
    if (touch.Step() != SQLITE_DONE)
      return Fail(touch.rc(), m_db, error);
    last.sample->lastSeen = std::max(last.sample->lastSeen, o.time);
    return true;
  }
  // A video's times only increase: a reading older than the latest kept one
  // (another copy of the program recorded in between, or the clock went
  // back) is kept a second after it.
  const std::int64_t time = previous ? std::max(o.time, previous->time + 1) : o.time;
  // With a last kept time of 500, a reading at 480, or one at 500 with new figures, goes in at
  // 501, so the key cannot clash. The statement uses ?2 for both time and last_seen, which start
  // out equal.
  Run insert(m_st->insertSample.stmt);
  insert.Int(1, *id).Int(2, time);
  for (int i = 0; i < kFigureCount; ++i)
    insert.Figure(3 + i, o.figures[i]);
  if (insert.Step() != SQLITE_DONE)
    return Fail(insert.rc(), m_db, error);
  last.sample = Sample{time, time, o.figures};
  return true;
}

// Wraps Record in a transaction of its own; for many observations, one Begin and Commit around
// several Record calls saves a commit for each.
bool Store::RecordOne(const Observation &observation, std::string *error) {
  if (!Begin(error))
    return false;
  if (!Record(observation, error)) {
    Rollback();
    return false;
  }
  return Commit(error);
}

std::vector<std::string> Store::Videos() {
  std::vector<std::string> avs;
  Run run(m_st->videos.stmt);
  while (run.Step() == SQLITE_ROW)
    avs.push_back(run.ColumnText(0));
  return avs;
}

// Returns the samples with from <= time < to, oldest first. A video that is not known gives an
// empty list and is not created.
std::vector<Sample> Store::Samples(std::string_view av, std::int64_t from, std::int64_t to) {
  std::vector<Sample> samples;
  const auto id = VideoId(av, false, nullptr);
  if (!id)
    return samples;
  // Every folded sample is older than every recent one.
  for (Statement &st : m_st->samples) {
    Run run(st.stmt);
    run.Int(1, *id).Int(2, from).Int(3, to);
    while (run.Step() == SQLITE_ROW)
      samples.push_back(ReadSample(run));
  }
  return samples;
}

void Store::ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                          const std::function<void(std::int64_t, std::int64_t)> &each) {
  static constexpr const char *kColumns[] = {"plays", "danmaku", "comments", "favourites", "coins"};
  static constexpr const char *kTables[] = {"sample", "recent"};
  const auto id = VideoId(av, false, nullptr);
  // The figure is checked before it is used as an index into the column names. These go into the
  // SQL text itself, since a column cannot be a bound parameter.
  if (!id || figure < 0 || figure >= kFigureCount)
    return;
  for (int t = 0; t < 2; ++t) {
    Statement &st = m_st->figure[t][figure];
    // Prepared on first use and then kept, so a figure that is not asked for costs nothing.
    if (st.stmt == nullptr) {
      // Only the two columns asked for: a year of samples is read in one pass.
      const std::string sql = std::string("SELECT time, ") + kColumns[figure] + " FROM " +
                              kTables[t] + " WHERE video = ?1 AND time >= ?2 AND time <= ?3 AND " +
                              kColumns[figure] + " IS NOT NULL ORDER BY time";
      if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st.stmt, nullptr) !=
          SQLITE_OK)
        return;
    }
    Run run(st.stmt);
    run.Int(1, *id).Int(2, from).Int(3, to);
    // The callback runs between two steps of this statement. It must not ask this Store for the
    // same figure again, as that would reset the statement under the loop.
    while (run.Step() == SQLITE_ROW)
      each(run.ColumnInt(0), run.ColumnInt(1));
  }
}

std::optional<Sample> Store::SampleAt(std::string_view av, std::int64_t at) {
  const auto id = VideoId(av, false, nullptr);
  if (!id)
    return std::nullopt;
  // Recent rows are newer, so a hit there is the right one, and only without it can a folded row
  // be in force. With 100 and 200 folded and 300 recent, at = 250 finds nothing in recent and then
  // 200 in sample.
  for (int t : {1, 0}) {
    Run run(m_st->sampleAt[t].stmt);
    run.Int(1, *id).Int(2, at);
    if (run.Step() == SQLITE_ROW)
      return ReadSample(run);
  }
  return std::nullopt;
}

std::optional<Sample> Store::FirstSample(std::string_view av) {
  const auto id = VideoId(av, false, nullptr);
  if (!id)
    return std::nullopt;
  // The other way round from SampleAt: the oldest row is in sample unless nothing of this video
  // has been folded yet.
  for (int t : {0, 1}) {
    Run run(m_st->first[t].stmt);
    run.Int(1, *id);
    if (run.Step() == SQLITE_ROW)
      return ReadSample(run);
  }
  return std::nullopt;
}

std::vector<Sample> Store::LatestSamples(std::string_view av, int count) {
  std::vector<Sample> samples;
  const auto id = VideoId(av, false, nullptr);
  if (!id)
    return samples;
  // Goes from newest to oldest, so recent comes first. Just after a fold it holds one row of the
  // video, and for a count of 2 the other comes from sample. The limit is the number still wanted,
  // and the size is tested before a step is made.
  for (int t : {1, 0}) {
    Run run(m_st->latest[t].stmt);
    run.Int(1, *id).Int(2, count - int(samples.size()));
    while (int(samples.size()) < count && run.Step() == SQLITE_ROW)
      samples.push_back(ReadSample(run));
  }
  return samples;
}

// Folds the next kFoldVideos videos after cursor and moves cursor to the last of them. A cursor of
// 0 afterwards means that the round is complete. The caller holds the transaction, since the copy
// and the delete must succeed or fail together.
bool Store::FoldStep(std::int64_t &cursor, std::string *error) {
  std::int64_t upTo = 0;
  {
    Run pick(m_st->foldPick.stmt);
    pick.Int(1, cursor).Int(2, kFoldVideos);
    // max(id) returns a row even when no video is left, with NULL in it. upTo then stays 0, which
    // is free as a mark because SQLite numbers the videos from 1.
    if (pick.Step() == SQLITE_ROW && !pick.ColumnNull(0))
      upTo = pick.ColumnInt(0);
    else if (pick.rc() != SQLITE_ROW)
      return Fail(pick.rc(), m_db, error);
  }
  if (upTo == 0) {
    cursor = 0; // round again from the first video
    return true;
  }
  for (Statement &st : m_st->fold) {
    Run run(st.stmt);
    run.Int(1, cursor).Int(2, upTo);
    if (run.Step() != SQLITE_DONE)
      return Fail(run.rc(), m_db, error);
  }
  cursor = upTo;
  return true;
}

// Does one step per call, which spreads a round over several short transactions. m_foldCursor is
// separate from the cursor of ThinStep, so neither makes the other pass over videos.
bool Store::Fold(std::string *error) {
  if (!Begin(error))
    return false;
  if (!FoldStep(m_foldCursor, error)) {
    Rollback();
    return false;
  }
  return Commit(error);
}

std::vector<Name> Store::Names(std::string_view av) {
  std::vector<Name> names;
  const auto id = VideoId(av, false, nullptr);
  if (!id)
    return names;
  Run run(m_st->names.stmt);
  run.Int(1, *id);
  while (run.Step() == SQLITE_ROW)
    names.push_back({run.ColumnInt(0), run.ColumnText(1), run.ColumnText(2)});
  return names;
}

// A sample is in one table at a time, so the two counts can simply be added.
std::int64_t Store::SampleCount() {
  std::int64_t total = 0;
  for (Statement &st : m_st->count) {
    Run run(st.stmt);
    total += run.Step() == SQLITE_ROW ? run.ColumnInt(0) : 0;
  }
  return total;
}

// Thins one slice of one video within the caller's transaction. The column hourly_done or
// daily_done holds the time up to which that level is finished; the first video whose mark lies
// before the cutoff is taken. When there is none, the result is true and didWork stays as it was.
bool Store::ThinLevel(std::int64_t cutoff, std::int64_t bucket, std::int64_t slice, bool daily,
                      bool &didWork, std::string *error) {
  const char *column = daily ? "daily_done" : "hourly_done";
  // Declared before the Runs below, so that those are destroyed, and reset their statements,
  // before the statements are finalized.
  Statement pick, next, erase, mark;
  const std::string pickSql = std::string("SELECT id, ") + column + " FROM video WHERE " + column +
                              " < ?1 ORDER BY id LIMIT 1";
  const std::string markSql = std::string("UPDATE video SET ") + column + " = ?2 WHERE id = ?1";
  // Keeps, in every bucket of the slice, its last sample, and the video's first.
  const char *eraseSql =
      "DELETE FROM sample WHERE video = ?1 AND time >= ?2 AND time < ?3 "
      "AND time > (SELECT min(time) FROM sample WHERE video = ?1) "
      "AND time NOT IN (SELECT max(time) FROM sample WHERE video = ?1 AND time >= ?2 "
      "AND time < ?3 GROUP BY (time - ?2) / ?4)";
  const char *nextSql = "SELECT min(time) FROM sample WHERE video = ?1 AND time >= ?2";
  int rc = SQLITE_OK;
  for (const auto &[st, sql] : {std::pair{&pick, pickSql.c_str()}, std::pair{&next, nextSql},
                                std::pair{&erase, eraseSql}, std::pair{&mark, markSql.c_str()}})
    if ((rc = sqlite3_prepare_v2(m_db, sql, -1, &st->stmt, nullptr)) != SQLITE_OK)
      return Fail(rc, m_db, error);

  std::int64_t id = 0, done = 0;
  {
    Run run(pick.stmt);
    run.Int(1, cutoff);
    if (run.Step() != SQLITE_ROW)
      return run.rc() == SQLITE_DONE || Fail(run.rc(), m_db, error);
    id = run.ColumnInt(0);
    done = run.ColumnInt(1);
  }
  didWork = true;
  std::optional<std::int64_t> start;
  {
    Run run(next.stmt);
    run.Int(1, id).Int(2, done);
    // Starts at the bucket of the next sample and not at the mark, so that a long gap is skipped
    // in one go. Marks lie on bucket borders, so rounding down does not go back before the mark.
    if (run.Step() == SQLITE_ROW && !run.ColumnNull(0))
      start = FloorTo(run.ColumnInt(0), bucket);
    else if (run.rc() != SQLITE_ROW)
      return Fail(run.rc(), m_db, error);
  }
  // With no sample left before the cutoff, the mark jumps to the cutoff, and the video is not
  // picked again until the cutoff moves on.
  std::int64_t end = cutoff;
  if (start && *start < cutoff) {
    end = std::min(*start + slice, cutoff);
    // With start 7200 and bucket 3600, samples at 7300, 9000 and 10900 fall into groups 0, 0 and
    // 1. So 7300 is erased, unless it is the video's first, while 9000 and 10900 stay. The start
    // must lie on a bucket border, or the groups would not be whole hours or days.
    Run run(erase.stmt);
    run.Int(1, id).Int(2, *start).Int(3, end).Int(4, bucket);
    if (run.Step() != SQLITE_DONE)
      return Fail(run.rc(), m_db, error);
  }
  Run run(mark.stmt);
  run.Int(1, id).Int(2, end);
  return run.Step() == SQLITE_DONE || Fail(run.rc(), m_db, error);
}

// Does one short transaction per call, either a fold step or one slice of thinning. True means
// that there may be more to do; false means that nothing was left or that a step failed.
bool Store::ThinStep(std::int64_t now, std::string *error) {
  // Buckets are whole UTC hours and days, each thinned once it has wholly aged.
  const std::int64_t hourCutoff = FloorTo(now - kKeepEverySample, kHour);
  // For now = 1000000 the hourly limit is 1000000 - 604800 = 395200, rounded down to 109 * 3600 =
  // 392400. The hour then under way is left until the limit has passed its end.
  const std::int64_t dayCutoff = FloorTo(now - kKeepHourly, kDay);
  if (!Begin(error))
    return false;
  // Recent samples are folded first, so that thinning sees them all.
  if (!m_thinFolded) {
    if (!FoldStep(m_thinCursor, error)) {
      Rollback();
      return false;
    }
    // FoldStep sets the cursor to 0 once it has been through the videos. Until then each call
    // folds some more and returns before any thinning.
    m_thinFolded = m_thinCursor == 0;
    return Commit(error);
  }
  // The daily level gets its turn only when no hourly slice was due, so one commit covers at most
  // one slice, and days are made from samples already thinned to hours.
  bool didWork = false;
  if (!ThinLevel(hourCutoff, kHour, kDay, false, didWork, error) ||
      (!didWork && !ThinLevel(dayCutoff, kDay, 7 * kDay, true, didWork, error))) {
    Rollback();
    return false;
  }
  if (!Commit(error))
    return false;
  if (!didWork)
    m_thinFolded = false; // the next round folds again first
  return didWork;
}

} // namespace vexmoor::history
