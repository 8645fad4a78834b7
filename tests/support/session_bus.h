#pragma once

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

namespace vexmoor::testing {

/// A private session bus (dbus-daemon) for one test. It listens on a socket in
/// a temporary directory and starts no service by itself, so what is on it is
/// only what the test puts there. Not available() when dbus-daemon is missing
/// or does not start.
class SessionBus {
public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus &) = delete;
  SessionBus &operator=(const SessionBus &) = delete;

  bool available() const { return !m_address.empty(); }
  /// The address for DBUS_SESSION_BUS_ADDRESS ("unix:path=...,guid=...").
  const std::string &address() const { return m_address; }

  /// Sets DBUS_SESSION_BUS_ADDRESS of this process. Qt reads it once, the
  /// first time anything asks for the session bus, so call this first.
  void ExportToEnvironment() const;

private:
  TempDir m_dir;
  std::unique_ptr<ChildProcess> m_daemon;
  std::string m_address;
};

} // namespace vexmoor::testing
