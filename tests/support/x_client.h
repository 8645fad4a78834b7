#pragma once

// A small X client for tests: sends what a window manager sends.

#include <cstdint>
#include <string>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace vexmoor::testing {

class XClient {
public:
  explicit XClient(const std::string &display);
  ~XClient();
  XClient(const XClient &) = delete;
  XClient &operator=(const XClient &) = delete;

  bool connected() const { return m_connection != nullptr; }

  /// WM_PROTOCOLS / WM_DELETE_WINDOW to the window, as a window manager asks a
  /// client to close one of its windows.
  void SendDeleteWindow(std::uint32_t window);

  /// Waits until a window manager takes windows in: a small window of this
  /// client's is mapped (again every half second) until one is reparented
  /// into a frame. A window mapped while the manager still starts may be left
  /// unmapped for good, so a test starts its program only after this.
  bool WaitForWindowManager(int timeoutMs);

  /// Sends _NET_WM_PING (EWMH) to the window; true when the client answers
  /// (its reply reaches the root window) within timeoutMs.
  bool Ping(std::uint32_t window, int timeoutMs);

private:
  std::uint32_t Atom(const char *name);
  xcb_connection_t *m_connection = nullptr;
  std::uint32_t m_root = 0;
  std::uint32_t m_timestamp = 1000;
};

/// The window id that xdotool prints (decimal) as a number.
std::uint32_t WindowId(const std::string &xdotoolId);

} // namespace vexmoor::testing
