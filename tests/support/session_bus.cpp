/*
 * Starts a private dbus-daemon from a configuration written into the object's own directory and
 * takes the first line it prints as the bus address. If the program is not found, or prints no
 * full line within 30 seconds, the address stays empty, which is what available() tests. The
 * destructor ends the daemon.
 */
#include "support/session_bus.h"

#include "support/x_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace vexmoor::testing {

SessionBus::SessionBus() {
  const std::string daemon = FindProgram("dbus-daemon");
  if (daemon.empty())
    return;
  // Our own configuration rather than --session: the system's session
  // configuration starts installed services on demand (a real notification
  // daemon among them), which a test must not reach.
  const std::string config = m_dir.File("bus.conf");
  WriteBytes(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:dir=" +
                         m_dir.path() +
                         "</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n");
  // With --nofork the daemon stays the direct child, so the destructor's signal and wait reach the
  // daemon itself.
  auto process = std::make_unique<ChildProcess>(std::vector<std::string>{
      daemon, "--config-file=" + config, "--print-address", "--nofork", "--nopidfile"});
  // The bound only stops a hang on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string &out = process->OutputSoFar();
    // The address counts only once its newline has arrived, so a partly read one is never taken.
    if (const auto nl = out.find('\n'); nl != std::string::npos) {
      m_address = out.substr(0, nl);
      m_daemon = std::move(process);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SessionBus::~SessionBus() {
  // The daemon is stopped here, before the members go, so its socket directory still exists while
  // it shuts down.
  if (m_daemon) {
    m_daemon->Kill(SIGTERM);
    m_daemon->Wait(std::chrono::seconds(10));
  }
}

void SessionBus::ExportToEnvironment() const {
  setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

} // namespace vexmoor::testing
