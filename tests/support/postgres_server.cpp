/*
 * Makes a throwaway PostgreSQL cluster in a temporary directory and runs it on a loopback port.
 * The constructor goes through the steps in order: look for the programs, find an owner when run
 * as root, initdb, write the settings, then choose a port and Start. The server's commands go
 * through Run, which waits for the command and puts the reason of a failure in m_why. Stop and
 * Start can then be used in turn on the same cluster.
 */
#include "support/postgres_server.h"

#include "support/child_process.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vexmoor::testing {

namespace {

constexpr const char *kTestUser = "vexmoor-test";
constexpr const char *kSuperuser = "vexmoor";

std::string Bin(const char *name) { return std::string(kPostgresBin) + "/" + name; }

bool Executable(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

// A port nobody listens on now; the server takes it a moment later.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // The zeroed address asks for port 0, for which the kernel picks a free port; getsockname tells
  // which. On failure the result stays 0.
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Root: the unprivileged owner of the test clusters, made once for the machine.
std::optional<passwd> TestUser(std::string &why) {
  // Tests running side by side make the user once, one at a time.
  const int lock = open("/tmp/vexmoor-test-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  // Closing the descriptor drops the flock, on each way out of the function. If the lock file
  // could not be opened, fd is negative and the work goes on without a lock.
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0)
        close(fd);
    }
  } unlock{lock};
  // The copy's string members still point into getpwnam's own storage, which a later call may
  // overwrite. The caller uses just the uid and gid, which are copied.
  if (const passwd *found = getpwnam(kTestUser))
    return *found;
  ChildProcess useradd({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir",
                        "/nonexistent", "--shell", "/usr/sbin/nologin", kTestUser});
  const ChildProcess::Result made = useradd.Wait(std::chrono::seconds(30));
  // Another test may have made it meanwhile.
  if (const passwd *found = getpwnam(kTestUser))
    return *found;
  why = "useradd " + std::string(kTestUser) + " failed: " + made.err;
  return std::nullopt;
}

} // namespace

std::string PostgresMissing() {
  // The first program missing is the one named in the message.
  for (const char *name : {"initdb", "pg_ctl", "postgres"})
    if (!Executable(Bin(name)))
      return "PostgreSQL is not installed here (" + Bin(name) +
             " is missing); apt-get install postgresql";
  return {};
}

PostgresServer::PostgresServer() {
  m_why = PostgresMissing();
  if (!m_why.empty())
    return;
  m_data = m_dir.File("data");
  if (geteuid() == 0) {
    const std::optional<passwd> user = TestUser(m_why);
    if (!user)
      return;
    // From here on Run puts runuser before each command meant for the owner.
    m_user = kTestUser;
    // initdb makes the data directory inside this one, and pg_ctl its log, both as the test user,
    // so that user must own it.
    if (chown(m_dir.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      m_why = "cannot hand " + m_dir.path() + " to " + m_user;
      return;
    }
  }
  if (!Run({Bin("initdb"), "-D", m_data, "-U", kSuperuser, "-A", "trust", "-E", "UTF8",
            "--no-locale", "--no-sync", "--no-instructions"},
           true))
    return;
  // Loopback TCP only; speed over durability, as nothing here outlives the test.
  std::ofstream conf(m_data + "/postgresql.conf", std::ios::app);
  conf << "listen_addresses = '127.0.0.1'\nunix_socket_directories = ''\nfsync = off\n"
          "synchronous_commit = off\nfull_page_writes = off\nmax_connections = 60\n";
  conf.close();
  // A port taken between the look and the start: another one.
  for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
    m_port = FreePort();
    // PostgreSQL reads this file after postgresql.conf, so its port wins. Truncating it leaves one
    // port line however many attempts were made, and a later Start finds the same port here.
    std::ofstream port(m_data + "/postgresql.auto.conf", std::ios::trunc);
    port << "port = " << m_port << "\n";
    port.close();
    // A failed attempt leaves its message in m_why even if the next one succeeds, so m_running,
    // not an empty m_why, tells whether the server is up.
    Start();
  }
}

PostgresServer::~PostgresServer() {
  if (m_running)
    Stop();
}

bool PostgresServer::Run(const std::vector<std::string> &argv, bool asOwner) {
  std::vector<std::string> command;
  if (asOwner && !m_user.empty())
    command = {"/usr/sbin/runuser", "-u", m_user, "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  // LC_ALL=C keeps the messages that end up in m_why untranslated, and with PGDATA removed the
  // cluster is the one named by -D.
  ChildProcess child(command, {{"LC_ALL", "C"}, {"PGDATA", std::nullopt}});
  const ChildProcess::Result result = child.Wait(std::chrono::seconds(120));
  if (result.exited && result.exitCode == 0)
    return true;
  m_why = argv.front() + " failed (" + std::to_string(result.exitCode) + "): " + result.err +
          result.out;
  return false;
}

bool PostgresServer::Start() {
  // pg_ctl's limit of 60 s is below the 120 s in Run, so it can give up with a message of its own
  // before it would be killed.
  if (!Run({Bin("pg_ctl"), "-D", m_data, "-l", m_dir.File("server.log"), "-w", "-t", "60", "start"},
           true))
    return false;
  // pg_ctl -w has seen the server up; it takes connections once it answers a ping.
  const std::string address = "host=127.0.0.1 port=" + std::to_string(m_port) + " dbname=postgres";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (PQping(address.c_str()) != PQPING_OK) {
    if (std::chrono::steady_clock::now() > deadline) {
      m_why = "the server did not take connections on port " + std::to_string(m_port);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_running = true;
  return true;
}

bool PostgresServer::Stop() {
  const bool stopped = Run({Bin("pg_ctl"), "-D", m_data, "-m", "fast", "-w", "stop"}, true);
  // A stop that fails leaves m_running as it was, so the destructor tries again; one that succeeds
  // clears it, and the destructor has nothing to do.
  m_running = !stopped && m_running;
  return stopped;
}

std::string PostgresServer::Address(const std::string &database) const {
  return "postgresql://" + std::string(kSuperuser) + "@127.0.0.1:" + std::to_string(m_port) + "/" +
         database;
}

bool PostgresServer::CreateDatabase(const std::string &name) {
  // Declared first, the connection is destroyed last, after the result and the quoted name.
  std::unique_ptr<PGconn, void (*)(PGconn *)> connection(PQconnectdb(Address("postgres").c_str()),
                                                         PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    m_why = PQerrorMessage(connection.get());
    return false;
  }
  // CREATE DATABASE takes no bound parameter for the name, so it is quoted as an identifier:
  // test-1 becomes "test-1" with its quotes, and upper case is kept.
  std::unique_ptr<char, void (*)(void *)> quoted(
      PQescapeIdentifier(connection.get(), name.data(), name.size()), PQfreemem);
  std::unique_ptr<PGresult, void (*)(PGresult *)> result(
      PQexec(connection.get(), ("CREATE DATABASE " + std::string(quoted.get())).c_str()), PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    m_why = PQresultErrorMessage(result.get());
    return false;
  }
  return true;
}

} // namespace vexmoor::testing
