#pragma once

// A thin layer over SQLite: one connection, its statements, and errors with a
// kind a caller can act on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vexmoor::history {

enum class ErrorKind {
  kNone,
  kBroken,      ///< not a database, or corrupt
  kLocked,      ///< another connection holds the lock longer than the busy time-out
  kReadOnly,    ///< the file or its directory cannot be written
  kNewerSchema, ///< made by a newer version of the program
  kFull,        ///< the disk is full
  kUnreachable, ///< the database server cannot be reached (down, or the connection lost)
  kDenied,      ///< the server refused the role: its password, a certificate or a grant
  kOther,
};

/// What went wrong; kind kNone (false) when nothing did.
struct Error {
  ErrorKind kind = ErrorKind::kNone;
  std::string message; ///< a short English reason, for standard error
  explicit operator bool() const { return kind != ErrorKind::kNone; }
};

/// The error for an SQLite result code; `db` adds its message for the kinds
/// that have no words of their own.
Error ErrorFromCode(int rc, sqlite3 *db);

/// Sets `*error` (when given) to `value`; returns false, for `return Fail(...)`.
bool Fail(Error *error, Error value);

/// A prepared statement, finalized with the object.
class Statement {
public:
  Statement() = default;
  explicit Statement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
  ~Statement();
  Statement(Statement &&other) noexcept : m_stmt(other.m_stmt) { other.m_stmt = nullptr; }
  Statement &operator=(Statement &&other) noexcept;
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  bool valid() const { return m_stmt != nullptr; }

  /// One use of the statement: bindings, steps and columns. It starts from a
  /// reset statement and resets it again when it ends, so that no read stays
  /// open (an open read keeps the log from being copied back).
  class Use {
  public:
    explicit Use(Statement &statement);
    ~Use();
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    Use &Int(int index, std::int64_t value);
    /// NULL for nullopt.
    Use &Figure(int index, const std::optional<std::int64_t> &value);
    Use &Text(int index, std::string_view text);

    /// Steps once: true on a row; false at the end or on an error, which
    /// then goes to `error`.
    bool Next(Error *error = nullptr);
    /// Steps to the end: false, with the error, when that fails.
    bool Done(Error *error = nullptr);

    std::int64_t ColumnInt(int column) const;
    bool ColumnNull(int column) const;
    std::optional<std::int64_t> ColumnFigure(int column) const;
    std::string ColumnText(int column) const;

  private:
    sqlite3_stmt *m_stmt;
  };

private:
  friend class Database;
  sqlite3_stmt *m_stmt = nullptr;
};

struct DatabaseOptions {
  bool create = true;
  int busyTimeoutMs = 2000;
};

/// One connection, closed with the object; used by one thread at a time.
class Database {
public:
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  /// Opens `path` for reading and writing. Null, with the error, when that
  /// fails; a file that cannot be written is kReadOnly.
  static std::unique_ptr<Database> Open(const std::string &path, const DatabaseOptions &options,
                                        Error *error);

  /// Runs one or more statements that give no rows.
  bool Exec(const std::string &sql, Error *error = nullptr);
  /// A statement kept for the connection's life; invalid, with the error, on
  /// a mistake in the SQL or a failed read of the schema.
  Statement Prepare(const std::string &sql, Error *error = nullptr);
  /// The first column of the first row (a pragma's value); nullopt, with the
  /// error, when there is none.
  std::optional<std::int64_t> QueryInt(const std::string &sql, Error *error = nullptr);

  bool InTransaction() const;
  void SetBusyTimeout(int ms);
  const std::string &path() const { return m_path; }
  sqlite3 *handle() const { return m_db; }

private:
  Database(sqlite3 *db, std::string path) : m_db(db), m_path(std::move(path)) {}
  sqlite3 *m_db;
  std::string m_path;
};

} // namespace vexmoor::history
