#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::testing {

/// A program run by a test: started with posix_spawn, its standard output and
/// error collected, killed when the object goes if it is still running.
class ChildProcess {
public:
  struct Result {
    bool exited = false; ///< ended by exit (else by a signal, or still running)
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
  };

  /// Starts argv[0] (a path) with the current environment plus `env`
  /// (a value of nullopt removes the variable). Standard input is /dev/null.
  ChildProcess(const std::vector<std::string> &argv,
               const std::map<std::string, std::optional<std::string>> &env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  int pid() const { return m_pid; }
  bool started() const { return m_pid > 0; }

  /// Sends a signal.
  void Kill(int signal);

  /// Waits for the end, reading its output; kills it (SIGKILL) at the deadline.
  Result Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  /// Output collected so far (reads what is available without waiting).
  const std::string &OutputSoFar();
  /// Standard error collected so far, the same way.
  const std::string &ErrorSoFar();
  /// Stops reading standard error and closes its pipe, as a log reader that
  /// quit does: the program's next write there meets a broken pipe.
  void CloseError();

private:
  void Pump(int timeoutMs);
  int m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  Result m_result;
  bool m_done = false;
};

} // namespace vexmoor::testing
