/*
 * Wraps a libpq connection and its results in owning objects and turns failures into errors with a
 * kind. An address is scrubbed once, when the connection object is built, and messages quote that
 * scrubbed form. Opening goes through the same path as reconnecting, so each new session gets the
 * same settings. Parameters and results travel as text, which the array builders write and the row
 * accessors parse. Errors must be read from a result before it is cleared.
 */
#include "history/pg_db.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace vexmoor::history {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Matching the end of the key also covers longer names such as sslpassword.
bool EndsWithPassword(std::string_view key) {
  constexpr std::string_view kWord = "password";
  return key.size() >= kWord.size() && key.substr(key.size() - kWord.size()) == kWord;
}

// The URI form: the password after the user's ':' and any …password=
// parameter of the query.
std::string ScrubUri(std::string_view address, std::size_t schemeEnd) {
  std::string shown(address.substr(0, schemeEnd));
  std::string_view rest = address.substr(schemeEnd);
  // When a character is missing, find gives npos, the largest size_t, so min picks the other
  // position, and the next line clamps the case where both are missing.
  const std::size_t authorityEnd = std::min(rest.find('/'), rest.find('?'));
  const std::string_view authority = rest.substr(0, std::min(authorityEnd, rest.size()));
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    const std::size_t colon = user.find(':');
    shown += colon == std::string_view::npos ? std::string(user)
                                             : std::string(user.substr(0, colon)) + ":***";
    shown += '@';
    rest.remove_prefix(at + 1);
  }
  const std::size_t query = rest.find('?');
  shown += rest.substr(0, query);
  if (query == std::string_view::npos)
    return shown;
  std::string_view params = rest.substr(query + 1);
  shown += '?';
  bool first = true;
  // Parameters keep their order and separators, and just the values of matching keys change:
  // ?sslmode=require&password=x is shown as ?sslmode=require&password=***.
  while (!params.empty() || first) {
    const std::size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    const std::size_t eq = param.find('=');
    if (!first)
      shown += '&';
    first = false;
    if (eq != std::string_view::npos && EndsWithPassword(param.substr(0, eq)))
      shown += std::string(param.substr(0, eq)) + "=***";
    else
      shown += param;
    if (amp == std::string_view::npos)
      break;
    params.remove_prefix(amp + 1);
  }
  return shown;
}

// The key=value form: values may be quoted with '…' and backslash escapes.
std::string ScrubKeywords(std::string_view text) {
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i]))
      shown += text[i++];
    const std::size_t keyStart = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=')
      ++i;
    const std::string_view key = text.substr(keyStart, i - keyStart);
    shown += key;
    while (i < text.size() && IsSpace(text[i]))
      shown += text[i++];
    // A word without '=' has already been copied as it stood, and scanning goes on with the next
    // one.
    if (i >= text.size() || text[i] != '=')
      continue;
    shown += text[i++];
    while (i < text.size() && IsSpace(text[i]))
      shown += text[i++];
    const std::size_t valueStart = i;
    if (i < text.size() && text[i] == '\'') {
      // The extra step over a backslash keeps an escaped quote from ending the value:
      // password='a\'b' host=x becomes password=*** host=x.
      for (++i; i < text.size() && text[i] != '\''; ++i)
        if (text[i] == '\\')
          ++i;
      // Steps past the closing quote. An unterminated value, or one ending in a backslash, can
      // leave i at or beyond the end, so it is clamped before substr uses it.
      i = std::min(i + 1, text.size());
    } else {
      while (i < text.size() && !IsSpace(text[i]))
        ++i;
    }
    shown +=
        EndsWithPassword(key) ? std::string_view("***") : text.substr(valueStart, i - valueStart);
  }
  return shown;
}

// The first line of a libpq message, without its "ERROR:  " and end of line.
std::string FirstLine(const char *message) {
  std::string_view text = message != nullptr ? message : "";
  for (std::string_view prefix : {"ERROR:  ", "FATAL:  "})
    if (text.substr(0, prefix.size()) == prefix)
      text.remove_prefix(prefix.size());
  text = text.substr(0, text.find('\n'));
  return std::string(text);
}

// The first two characters of an SQLSTATE are its class, so 08 and 28 are taken whole while the
// other codes are matched singly. Serialization failures, deadlocks and unavailable locks share
// kLocked.
ErrorKind KindOfState(std::string_view state) {
  if (state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03")
    return ErrorKind::kUnreachable;
  if (state.substr(0, 2) == "28" || state == "42501")
    return ErrorKind::kDenied;
  if (state == "53100")
    return ErrorKind::kFull;
  if (state == "40001" || state == "40P01" || state == "55P03")
    return ErrorKind::kLocked;
  return ErrorKind::kOther;
}

} // namespace

bool IsPostgresAddress(std::string_view address) {
  for (std::string_view scheme : kSchemes)
    if (address.substr(0, scheme.size()) == scheme)
      return true;
  return false;
}

std::string ScrubbedAddress(std::string_view address) {
  // Any address of the URI form, whatever its scheme (a mistaken one too).
  if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos)
    return ScrubUri(address, scheme + 3);
  return ScrubKeywords(address);
}

PgValue PgIntArray(const std::vector<std::int64_t> &values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i ? "," : "") + std::to_string(values[i]);
  return text + "}";
}

// Quoting each element keeps commas, braces, empty texts and the word NULL as plain text. Inside
// the quotes, '"' and '\' need a backslash, so a"b is written as "a\"b".
PgValue PgTextArray(const std::vector<std::string> &values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += i ? ",\"" : "\"";
    for (char c : values[i]) {
      if (c == '"' || c == '\\')
        text += '\\';
      text += c;
    }
    text += '"';
  }
  return text + "}";
}

PgValue PgBoolArray(const std::vector<bool> &values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += std::string(i ? "," : "") + (values[i] ? "t" : "f");
  return text + "}";
}

// Takes ownership of the result, so the caller must not clear it. A null result is allowed and
// counts as no rows.
PgRows::PgRows(pg_result *result) : m_result(result) {}
PgRows::~PgRows() { PQclear(m_result); }

PgRows &PgRows::operator=(PgRows &&other) noexcept {
  // Without this check a self-move would free the result and then lose it.
  if (this != &other) {
    PQclear(m_result);
    m_result = other.m_result;
    other.m_result = nullptr;
  }
  return *this;
}

int PgRows::Count() const { return m_result ? PQntuples(m_result) : 0; }

// libpq gives an empty string for commands that have no row count, and that is reported as 0.
std::int64_t PgRows::Changed() const {
  const char *count = m_result ? PQcmdTuples(m_result) : "";
  return *count ? std::strtoll(count, nullptr, 10) : 0;
}

// This and the accessors below pass the indexes straight to libpq, so row must be below Count()
// and column must exist in the statement.
bool PgRows::Null(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }

// libpq returns an empty string for NULL, which parses as 0. Use Figure where the two must be told
// apart.
std::int64_t PgRows::Int(int row, int column) const {
  return std::strtoll(PQgetvalue(m_result, row, column), nullptr, 10);
}

std::optional<std::int64_t> PgRows::Figure(int row, int column) const {
  if (Null(row, column))
    return std::nullopt;
  return Int(row, column);
}

std::string PgRows::Text(int row, int column) const {
  return std::string(PQgetvalue(m_result, row, column),
                     std::size_t(PQgetlength(m_result, row, column)));
}

bool PgRows::Bool(int row, int column) const { return *PQgetvalue(m_result, row, column) == 't'; }

// m_shown is built from m_address, not from the moved-from parameter, which works because
// m_address is declared first in the class.
PgConnection::PgConnection(pg_conn *connection, std::string address)
    : m_connection(connection), m_address(std::move(address)), m_shown(ScrubbedAddress(m_address)) {
}

PgConnection::~PgConnection() { PQfinish(m_connection); }

std::unique_ptr<PgConnection> PgConnection::Open(const std::string &address, Error *error) {
  auto connection = std::unique_ptr<PgConnection>(new PgConnection(nullptr, address));
  if (!connection->Reconnect(error))
    return nullptr;
  return connection;
}

// The old session is closed first, so an open transaction, LISTEN registrations and session
// settings go with it. After a failure the broken handle stays in m_connection, where Connected()
// reports false and the destructor or the next attempt frees it.
bool PgConnection::Reconnect(Error *error) {
  PQfinish(m_connection);
  m_connection = PQconnectdb(m_address.c_str());
  if (m_connection != nullptr && PQstatus(m_connection) == CONNECTION_OK) {
    // The server's notices (a table there already) are not the program's to print.
    PQsetNoticeProcessor(
        m_connection, [](void *, const char *) {}, nullptr);
    // Times and texts as the program writes them, whatever the role's defaults.
    return Exec("SET client_encoding = 'UTF8'; SET TIME ZONE 'UTC'", error);
  }
  // A failed connect leaves no result and so no SQLSTATE to read. Whether the server asked for a
  // password or one was used decides the kind instead.
  const bool denied = m_connection != nullptr && (PQconnectionNeedsPassword(m_connection) ||
                                                  PQconnectionUsedPassword(m_connection));
  const std::string why = m_connection ? FirstLine(PQerrorMessage(m_connection)) : "out of memory";
  return Fail(error, {denied ? ErrorKind::kDenied : ErrorKind::kUnreachable,
                      "PostgreSQL at " + m_shown + ": " + why});
}

// The connection is checked first, because once it is broken the state of a single statement no
// longer matters. A result without an SQLSTATE did not get its error from the server and counts as
// unreachable.
Error PgConnection::ErrorOf(pg_result *result) const {
  if (m_connection == nullptr || PQstatus(m_connection) != CONNECTION_OK)
    return {ErrorKind::kUnreachable,
            "PostgreSQL at " + m_shown + ": " +
                FirstLine(m_connection ? PQerrorMessage(m_connection) : "no connection")};
  const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const ErrorKind kind = state ? KindOfState(state) : ErrorKind::kUnreachable;
  return {kind,
          "PostgreSQL at " + m_shown + ": " +
              FirstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(m_connection))};
}

bool PgConnection::Exec(const char *sql, Error *error) {
  if (m_connection == nullptr)
    return Fail(error, ErrorOf(nullptr));
  pg_result *result = PQexec(m_connection, sql);
  // PQexec can return null, for example when memory runs out, and that is treated like a fatal
  // error.
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok)
    Fail(error, ErrorOf(result));
  PQclear(result);
  return ok;
}

std::optional<PgRows> PgConnection::Query(const char *sql, const std::vector<PgValue> &values,
                                          Error *error) {
  if (m_connection == nullptr) {
    Fail(error, ErrorOf(nullptr));
    return std::nullopt;
  }
  // These pointers refer to the strings inside values, which must stay unchanged until
  // PQexecParams returns. A null pointer sends SQL NULL.
  std::vector<const char *> texts;
  texts.reserve(values.size());
  for (const PgValue &value : values)
    texts.push_back(value ? value->c_str() : nullptr);
  // With no parameter types given, the server infers them from the SQL. The final 0 asks for text
  // results, which the accessors of PgRows depend on.
  pg_result *result = PQexecParams(m_connection, sql, int(texts.size()), nullptr, texts.data(),
                                   nullptr, nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    Fail(error, ErrorOf(result));
    PQclear(result);
    return std::nullopt;
  }
  return PgRows(result);
}

// A transaction that has failed but not been rolled back counts as open too, since it still needs
// a ROLLBACK.
bool PgConnection::InTransaction() const {
  return m_connection != nullptr && PQtransactionStatus(m_connection) != PQTRANS_IDLE &&
         PQtransactionStatus(m_connection) != PQTRANS_UNKNOWN;
}

bool PgConnection::Connected() const {
  return m_connection != nullptr && PQstatus(m_connection) == CONNECTION_OK;
}

int PgConnection::Socket() const { return m_connection ? PQsocket(m_connection) : -1; }

// Reads what has arrived without waiting for more, so 0 means that no notification was there. Each
// one is handed over by libpq and must be freed here.
int PgConnection::TakeNotifications() {
  if (!Connected() || PQconsumeInput(m_connection) == 0)
    return -1;
  int count = 0;
  while (PGnotify *notify = PQnotifies(m_connection)) {
    PQfreemem(notify);
    ++count;
  }
  return count;
}

} // namespace vexmoor::history
