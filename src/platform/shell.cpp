#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <mutex>
#include <vector>

extern char **environ;

namespace vexmoor {

namespace {

std::mutex g_mutex;
std::vector<pid_t> g_children; // started and not yet reaped

// Reaps the children that have ended, without waiting for the others. Only
// our own pids are waited for, so no one else's child is ever taken.
void ReapEndedChildren() {
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    pid_t result = ::waitpid(pid, &status, WNOHANG);
                                    return result == pid || result < 0;
                                  }),
                   g_children.end());
}

} // namespace

bool OpenWebAddress(const std::string &utf8Address) {
  std::lock_guard lock(g_mutex);
  ReapEndedChildren();

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return false;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  // The browser starts clean: no signal blocked or ignored because we had it
  // so, and in a process group of its own, so that a Ctrl-C meant for us in
  // a terminal does not close it too.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string program = "xdg-open";
  std::string address = utf8Address;
  char *argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  int result = posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0)
    return false;
  g_children.push_back(pid);
  return true;
}

} // namespace vexmoor
