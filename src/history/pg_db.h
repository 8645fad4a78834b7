#pragma once

// A thin layer over libpq: one connection, statements whose values always go
// as parameters (never spliced into the SQL), and errors with a kind a caller
// can act on. The address's password is never part of a message.

#include "history/sqlite_db.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vexmoor::history {

/// Whether `address` names a PostgreSQL database ("postgresql://" or
/// "postgres://", as libpq takes them).
bool IsPostgresAddress(std::string_view address);

/// `address` fit to be shown: the password of its user part and any
/// "password=" parameter (URI or key=value form) replaced by "***".
std::string ScrubbedAddress(std::string_view address);

/// One parameter of a statement, as text; nullopt is NULL.
using PgValue = std::optional<std::string>;
inline PgValue PgInt(std::int64_t value) { return std::to_string(value); }
inline PgValue PgFigure(const std::optional<std::int64_t> &value) {
  return value ? PgInt(*value) : std::nullopt;
}
/// An array of numbers in PostgreSQL's text form ("{1,2,3}"), for `$n::bigint[]`.
PgValue PgIntArray(const std::vector<std::int64_t> &values);
/// An array of texts, each quoted, for `$n::text[]`.
PgValue PgTextArray(const std::vector<std::string> &values);
/// An array of truth values, for `$n::boolean[]`.
PgValue PgBoolArray(const std::vector<bool> &values);

/// The rows of a statement, freed with the object.
class PgRows {
public:
  PgRows() = default;
  explicit PgRows(pg_result *result);
  ~PgRows();
  PgRows(PgRows &&other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
  PgRows &operator=(PgRows &&other) noexcept;
  PgRows(const PgRows &) = delete;
  PgRows &operator=(const PgRows &) = delete;

  int Count() const;
  /// Rows the statement changed (an UPDATE's, an INSERT's).
  std::int64_t Changed() const;
  bool Null(int row, int column) const;
  std::int64_t Int(int row, int column) const;
  std::optional<std::int64_t> Figure(int row, int column) const;
  std::string Text(int row, int column) const;
  bool Bool(int row, int column) const;

private:
  pg_result *m_result = nullptr;
};

/// One connection, closed with the object; used by one thread at a time.
class PgConnection {
public:
  ~PgConnection();
  PgConnection(const PgConnection &) = delete;
  PgConnection &operator=(const PgConnection &) = delete;

  /// Connects to `address` (TLS, passwords and services as libpq reads
  /// them: sslmode, ~/.pgpass, PGPASSWORD, pg_service.conf). Null, with the
  /// error (kUnreachable, kDenied, kOther), when that fails; the message
  /// names the address without its password.
  static std::unique_ptr<PgConnection> Open(const std::string &address, Error *error);

  /// Runs SQL of the program's own (no values from outside); false, with the error, on failure.
  bool Exec(const char *sql, Error *error = nullptr);
  /// Runs one statement with its values as parameters ($1, $2, …); nullopt,
  /// with the error, on failure.
  std::optional<PgRows> Query(const char *sql, const std::vector<PgValue> &values,
                              Error *error = nullptr);

  bool InTransaction() const;
  /// False once the server has gone or the connection broke.
  bool Connected() const;
  /// Connects again to the same address; false, with the error, when it cannot.
  bool Reconnect(Error *error = nullptr);

  /// The connection's socket, to wait on for notifications; -1 when broken.
  int Socket() const;
  /// Reads what the server sent and counts the notifications among it, on
  /// any channel LISTENed to; -1 when the connection broke.
  int TakeNotifications();

  /// The address, as ScrubbedAddress shows it.
  const std::string &shown() const { return m_shown; }
  /// The address as given, for a second connection; never for a message.
  const std::string &address() const { return m_address; }

private:
  PgConnection(pg_conn *connection, std::string address);
  Error ErrorOf(pg_result *result) const;

  pg_conn *m_connection;
  std::string m_address;
  std::string m_shown;
};

} // namespace vexmoor::history
