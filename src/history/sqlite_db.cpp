/*
 * Wraps SQLite's C interface: Database owns the connection, Prepare compiles a Statement, and a
 * Statement::Use binds, steps and reads it for one run. Failing result codes become an Error
 * through ErrorFromCode and reach the caller through Fail. Statements must be gone before their
 * Database, since sqlite3_close refuses to close a connection that still has some; an owner of
 * both declares the Database first, so that it is destroyed last.
 */
#include "history/sqlite_db.h"

#include <sqlite3.h>

namespace vexmoor::history {

Error ErrorFromCode(int rc, sqlite3 *db) {
  // Extended codes carry the primary one in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xFF is 5, SQLITE_BUSY.
  switch (rc & 0xFF) {
  case SQLITE_OK:
  case SQLITE_ROW:
  case SQLITE_DONE:
    return {};
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return {ErrorKind::kLocked, "locked by another program"};
  case SQLITE_READONLY:
  case SQLITE_PERM:
    return {ErrorKind::kReadOnly, "read-only"};
  case SQLITE_NOTADB:
    return {ErrorKind::kBroken, "not a database"};
  case SQLITE_CORRUPT:
    return {ErrorKind::kBroken, "corrupt"};
  case SQLITE_FULL:
    return {ErrorKind::kFull, "disk full"};
  default:
    break;
  }
  // The connection's message describes its latest call, so it must be fetched before SQLite is
  // called again.
  const char *message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  return {ErrorKind::kOther, message != nullptr ? message : sqlite3_errstr(rc)};
}

// Writes only on failure: a call that succeeds leaves an earlier error in place.
bool Fail(Error *error, Error value) {
  if (error != nullptr)
    *error = std::move(value);
  return false;
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement &Statement::operator=(Statement &&other) noexcept {
  // Without this test, assigning a statement to itself would finalize it and keep the dead
  // pointer.
  if (this != &other) {
    sqlite3_finalize(m_stmt);
    m_stmt = other.m_stmt;
    other.m_stmt = nullptr;
  }
  return *this;
}

// Reset alone keeps the old bindings, so they are cleared too; a parameter left unbound is then
// NULL, not the last run's value. Two uses of one statement must not overlap, as they would share
// its position and bindings.
Statement::Use::Use(Statement &statement) : m_stmt(statement.m_stmt) {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
}

Statement::Use::~Use() { sqlite3_reset(m_stmt); }

Statement::Use &Statement::Use::Int(int index, std::int64_t value) {
  sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

Statement::Use &Statement::Use::Figure(int index, const std::optional<std::int64_t> &value) {
  if (value)
    sqlite3_bind_int64(m_stmt, index, *value);
  else
    sqlite3_bind_null(m_stmt, index);
  return *this;
}

Statement::Use &Statement::Use::Text(int index, std::string_view text) {
  // SQLITE_TRANSIENT has SQLite copy the text, so the view need not outlive this call.
  sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::Use::Next(Error *error) {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW)
    return true;
  if (rc != SQLITE_DONE)
    Fail(error, ErrorFromCode(rc, sqlite3_db_handle(m_stmt)));
  return false;
}

bool Statement::Use::Done(Error *error) {
  int rc;
  while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE || Fail(error, ErrorFromCode(rc, sqlite3_db_handle(m_stmt)));
}

std::int64_t Statement::Use::ColumnInt(int column) const {
  return sqlite3_column_int64(m_stmt, column);
}

bool Statement::Use::ColumnNull(int column) const {
  return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// sqlite3_column_int64 reads NULL as 0, so the type is tested first to keep an absent figure apart
// from a real zero.
std::optional<std::int64_t> Statement::Use::ColumnFigure(int column) const {
  if (ColumnNull(column))
    return std::nullopt;
  return ColumnInt(column);
}

std::string Statement::Use::ColumnText(int column) const {
  // The text is asked for before its size: the first call may convert the value, and the byte
  // count then matches the converted text.
  const auto *text = sqlite3_column_text(m_stmt, column);
  const int size = sqlite3_column_bytes(m_stmt, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text), size);
}

Database::~Database() { sqlite3_close(m_db); }

std::unique_ptr<Database> Database::Open(const std::string &path, const DatabaseOptions &options,
                                         Error *error) {
  // Before SQLite's first use only; later calls are refused, harmlessly. The
  // statistics would take a global lock on every allocation.
  static const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)kNoMemoryStatistics;
  sqlite3 *db = nullptr;
  // One thread per connection: SQLite need not lock around every call.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (options.create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Fail(error, ErrorFromCode(rc, nullptr));
    // SQLite usually hands back a handle even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  // SQLite may open a write-protected file read-only although writing was asked for, so success
  // above does not prove the file can be written.
  if (sqlite3_db_readonly(db, "main") == 1) {
    Fail(error, ErrorFromCode(SQLITE_READONLY, nullptr));
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<Database>(new Database(db, path));
}

bool Database::Exec(const std::string &sql, Error *error) {
  // Stops at the first statement that fails; those before it keep their effect unless a
  // transaction is rolled back.
  const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK || Fail(error, ErrorFromCode(rc, m_db));
}

Statement Database::Prepare(const std::string &sql, Error *error) {
  sqlite3_stmt *stmt = nullptr;
  // Compiles only the first statement in `sql`. Text holding none, such as a lone comment, gives
  // an invalid Statement without an error.
  const int rc =
      sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    Fail(error, ErrorFromCode(rc, m_db));
    return Statement();
  }
  return Statement(stmt);
}

std::optional<std::int64_t> Database::QueryInt(const std::string &sql, Error *error) {
  Statement statement = Prepare(sql, error);
  if (!statement.valid())
    return std::nullopt;
  // Declared after `statement`, so it is destroyed first and resets the statement before that is
  // finalized.
  Statement::Use use(statement);
  if (!use.Next(error))
    return std::nullopt;
  return use.ColumnInt(0);
}

// Autocommit is off between BEGIN and its end. SQLite may also roll back by itself, on a full disk
// for instance, and this then turns false.
bool Database::InTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

void Database::SetBusyTimeout(int ms) { sqlite3_busy_timeout(m_db, ms); }

} // namespace vexmoor::history
