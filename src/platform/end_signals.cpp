/*
 * Carries end signals from the handler to the program's loop as single bytes in a non-blocking
 * pipe, made by CatchEndSignals and emptied by TakeEndSignal.
 */
#include "platform/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace vexmoor {

namespace {

int g_writeEnd = -1;

void OnEndSignal(int signal) {
  // Only async-signal-safe work here: one byte into the pipe.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (g_writeEnd >= 0) [[maybe_unused]]
    ssize_t written = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

} // namespace

int CatchEndSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return -1;
  // Set before the handlers are installed, since OnEndSignal drops a signal while this is
  // negative.
  g_writeEnd = fds[1];
  struct sigaction action {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &action, nullptr);
  return fds[0];
}

int TakeEndSignal(int fd) {
  unsigned char byte = 0;
  int signal = 0;
  // Drains the pipe, so the last signal wins: SIGINT (2) then SIGTERM (15) gives 15. Once empty,
  // the non-blocking read fails and ends the loop.
  while (::read(fd, &byte, 1) == 1)
    signal = byte;
  return signal;
}

} // namespace vexmoor
