/*
 * Starts a program with its standard output and error on two pipes and gathers both in one stored
 * result. Pump does the reading. Wait calls it between non-blocking waitpid checks, so a child
 * with much output does not block on a full pipe, and OutputSoFar and ErrorSoFar call it without
 * waiting. An fd of -1 marks a closed pipe, and m_done a reaped child, whose pid must not be
 * signalled again.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vexmoor::testing {

ChildProcess::ChildProcess(const std::vector<std::string> &argv,
                           const std::map<std::string, std::optional<std::string>> &env) {
  std::map<std::string, std::string> merged;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const char *eq = std::strchr(*entry, '=');
    if (eq != nullptr)
      merged[std::string(*entry, static_cast<size_t>(eq - *entry))] = eq + 1;
  }
  for (const auto &[name, value] : env) {
    if (value)
      merged[name] = *value;
    else
      merged.erase(name);
  }
  std::vector<std::string> envStrings;
  for (const auto &[name, value] : merged)
    envStrings.push_back(name + "=" + value);
  std::vector<char *> envp;
  // The pointers are taken only once the vector is complete: a later push_back could move the
  // strings and leave them dangling.
  for (auto &s : envStrings)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char *> argp;
  for (auto &s : args)
    argp.push_back(s.data());
  argp.push_back(nullptr);

  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0)
    return;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0)
    m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, read would never return 0 when the child's output ends.
  close(outPipe[1]);
  close(errPipe[1]);
  m_out = outPipe[0];
  m_err = errPipe[0];
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_done) {
    ::kill(m_pid, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
  if (m_out >= 0)
    close(m_out);
  if (m_err >= 0)
    close(m_err);
}

void ChildProcess::Kill(int signal) {
  if (m_pid > 0 && !m_done)
    ::kill(m_pid, signal);
}

void ChildProcess::Pump(int timeoutMs) {
  // poll skips a negative fd and sets its revents to 0, so a closed pipe needs no special case
  // here.
  pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0)
    return;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP)) == 0)
      continue;
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? m_result.out : m_result.err).append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      // End of output: stop polling this pipe.
      int &fd = i == 0 ? m_out : m_err;
      close(fd);
      fd = -1;
    }
  }
}

const std::string &ChildProcess::OutputSoFar() {
  Pump(0);
  return m_result.out;
}

const std::string &ChildProcess::ErrorSoFar() {
  Pump(0);
  return m_result.err;
}

void ChildProcess::CloseError() {
  if (m_err >= 0)
    close(m_err);
  m_err = -1;
}

ChildProcess::Result ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (m_pid <= 0 || m_done)
    return m_result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      // Drain what is left in the pipes.
      for (int i = 0; i < 100; ++i) {
        // Each pass takes up to 65536 bytes a pipe. The limit of 100 passes ends the loop when a
        // grandchild still holds a write end open.
        if (m_out < 0 && m_err < 0)
          break;
        Pump(0);
      }
      m_done = true;
      m_result.exited = WIFEXITED(status);
      m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      m_result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return m_result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      m_result.timedOut = true;
      ::kill(m_pid, SIGKILL);
      // The blocking wait reaps the killed child, so no zombie is left.
      waitpid(m_pid, &status, 0);
      m_done = true;
      m_result.signal = SIGKILL;
      return m_result;
    }
    // This is also the pause between two waitpid checks, cut short when output arrives.
    Pump(20);
  }
}

} // namespace vexmoor::testing
