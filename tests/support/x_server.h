#pragma once

#include "support/child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace vexmoor::testing {

/// A private Xvfb display for tests that run the real program under X and
/// drive it with xdotool. Not available() when Xvfb is not installed.
class XServer {
public:
  XServer();
  ~XServer();

  bool available() const { return !m_display.empty(); }
  const std::string &display() const { return m_display; } ///< ":N"

  /// Runs xdotool with these arguments on this display; its standard output.
  std::string XDoTool(const std::vector<std::string> &args, int *exitCode = nullptr) const;

  /// Waits for a visible window named `name`; its id, or empty on time-out.
  std::string WaitForWindow(const std::string &name, int timeoutMs = 30000) const;
  /// Waits for the program's main window: a visible "Vexmoor" window taller
  /// than the start-up progress window (which shares the name and shows
  /// first while a slow first round runs); its id, or empty on time-out.
  std::string WaitForMainWindow(int timeoutMs = 30000) const;

  /// Ends the server at once, as a display that goes away does.
  void Stop();

  /// Left click at a point of the window.
  void ClickAt(const std::string &window, int x, int y) const;

private:
  std::string m_display;
  std::unique_ptr<ChildProcess> m_server;
};

/// The full path of a program on PATH, or empty.
std::string FindProgram(const std::string &name);

} // namespace vexmoor::testing
