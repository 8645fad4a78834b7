#pragma once

// A PostgreSQL server of the test's own: a cluster made by initdb in a
// temporary directory, started by pg_ctl on a free loopback port and stopped
// (fast) when the object goes, whatever the test came to. Run as root, the
// cluster belongs to an unprivileged user made for the tests, as PostgreSQL
// will not run as root.

#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace vexmoor::testing {

/// Where initdb and pg_ctl are looked for.
inline constexpr const char *kPostgresBin = "/usr/lib/postgresql/15/bin";

/// Empty when the server's programs are here, else why a test that needs
/// them is skipped.
std::string PostgresMissing();

/// Skips the running test, with the reason, when there is no PostgreSQL here.
#define VEXMOOR_NEED_POSTGRES()                                                                    \
  do {                                                                                             \
    const std::string missing = ::vexmoor::testing::PostgresMissing();                             \
    if (!missing.empty())                                                                          \
      GTEST_SKIP() << missing;                                                                     \
  } while (false)

class PostgresServer {
public:
  /// Makes the cluster and starts it; ready() tells whether it runs, why()
  /// what failed.
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer &) = delete;
  PostgresServer &operator=(const PostgresServer &) = delete;

  bool ready() const { return m_running; }
  const std::string &why() const { return m_why; }
  int port() const { return m_port; }

  /// A new empty database; false (why() says) when it cannot be made.
  bool CreateDatabase(const std::string &name);
  /// The address of a database of this server, as VEXMOOR_HISTORY takes it.
  std::string Address(const std::string &database) const;

  /// Stops the server (fast), as a machine going away would.
  bool Stop();
  /// Starts it again on the same port and waits until it takes connections.
  bool Start();

private:
  bool Run(const std::vector<std::string> &argv, bool asOwner);

  TempDir m_dir;
  std::string m_data;
  std::string m_user; // the cluster's owner when run as root; empty otherwise
  int m_port = 0;
  bool m_running = false;
  std::string m_why;
};

} // namespace vexmoor::testing
