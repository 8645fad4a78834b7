/*
 * Runs a private Xvfb for a test and works its windows through xdotool. The constructor reads the
 * display number that Xvfb prints, and XDoTool passes it to each xdotool process, on which the
 * searches and clicks are built. The waiting methods poll until their time has passed and then
 * return an empty id.
 */
#include "support/x_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace vexmoor::testing {

std::string FindProgram(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  // Directories are tried in PATH order and the first match wins, as in a shell.
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return {};
}

XServer::XServer() {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty())
    return;
  // Xvfb picks a free display itself and writes its number to standard
  // output, so tests running side by side never share one. Without -noreset
  // the server resets whenever its last client leaves, and a client that
  // connects meanwhile (the program, just after an xdotool) is refused.
  auto server = std::make_unique<ChildProcess>(
      std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp", "-ac", "-noreset"});
  // A loaded machine may take a while to start it; the bound only stops a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string &out = server->OutputSoFar();
    if (const auto nl = out.find('\n'); nl != std::string::npos) {
      // Xvfb prints the bare number, so "99" becomes ":99".
      m_display = ":" + out.substr(0, nl);
      m_server = std::move(server);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

XServer::~XServer() { Stop(); }

void XServer::Stop() {
  if (m_server) {
    m_server->Kill(SIGTERM);
    m_server->Wait(std::chrono::seconds(10));
    // Makes a second call do nothing, so the destructor may follow an explicit Stop().
    m_server.reset();
  }
}

std::string XServer::XDoTool(const std::vector<std::string> &args, int *exitCode) const {
  std::vector<std::string> argv{FindProgram("xdotool")};
  argv.insert(argv.end(), args.begin(), args.end());
  // DISPLAY is set for the child alone; the test's own environment stays as it is.
  ChildProcess tool(argv, {{"DISPLAY", m_display}});
  const ChildProcess::Result result = tool.Wait(std::chrono::seconds(60));
  if (exitCode != nullptr)
    *exitCode = result.exitCode;
  return result.out;
}

std::string XServer::WaitForWindow(const std::string &name, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The limit is checked only between searches, so a slow xdotool run can make the wait longer
  // than timeoutMs.
  while (std::chrono::steady_clock::now() < deadline) {
    // xdotool takes the name as a regular expression; the anchors demand the whole title, and
    // special characters in `name` keep their pattern meaning.
    std::string id = XDoTool({"search", "--onlyvisible", "--name", "^" + name + "$"});
    if (auto nl = id.find('\n'); nl != std::string::npos)
      id.resize(nl);
    if (!id.empty())
      return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

std::string XServer::WaitForMainWindow(int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream ids(XDoTool({"search", "--onlyvisible", "--name", "^Vexmoor$"}));
    for (std::string id; std::getline(ids, id);) {
      const std::string geometry = XDoTool({"getwindowgeometry", id});
      const std::size_t at = geometry.find("Geometry: ");
      // A window that has gone since the search gives no geometry and is passed over.
      if (at == std::string::npos)
        continue;
      const std::size_t x = geometry.find('x', at);
      // Several windows may bear the title, so the height decides: in "Geometry: 640x480" the text
      // after the x reads as 480, which passes, while a window 10 high is skipped.
      if (x != std::string::npos && std::atoi(geometry.c_str() + x + 1) >= 200)
        return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

void XServer::ClickAt(const std::string &window, int x, int y) const {
  XDoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
  // The click names no window, so it acts at the pointer's position and reaches whatever lies on
  // top there; the pointer must be moved first.
  XDoTool({"click", "1"});
}

} // namespace vexmoor::testing
