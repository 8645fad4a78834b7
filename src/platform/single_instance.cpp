#include "platform/single_instance.h"

#include "platform/terminal_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexmoor {

namespace {

// This user's, and no one else may enter it: a directory others may write to
// lets them take the lock first and answer on the socket.
bool IsPrivateDirectory(const std::string &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return false;
  return (info.st_mode & 0077) == 0;
}

std::string CanonicalPath(const std::string &path) {
  if (char *resolved = ::realpath(path.c_str(), nullptr)) {
    std::string result = resolved;
    std::free(resolved);
    return result;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (char *resolved = ::realpath(directory.empty() ? "/" : directory.c_str(), nullptr)) {
    std::string result = resolved;
    std::free(resolved);
    return (result == "/" ? "" : result) + "/" + name;
  }
  return path;
}

// FNV-1a: stable across builds and versions, unlike std::hash.
std::uint64_t Hash(const std::string &text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

} // namespace

std::string PrivateDirectory(const char *runtime, const std::string &fallback) {
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateDirectory(runtime))
    return runtime;
  ::mkdir(fallback.c_str(), 0700);
  return IsPrivateDirectory(fallback) ? fallback : std::string();
}

std::string InstanceDirectory() {
  return PrivateDirectory(std::getenv("XDG_RUNTIME_DIR"),
                          "/tmp/vexmoor-" + std::to_string(::geteuid()));
}

std::string InstanceBasePathIn(const std::string &listPath, const std::string &directory) {
  if (directory.empty()) {
    // No private place: the claim sits beside the list, which only those who
    // may change the list can reach.
    const std::string canonical = CanonicalPath(listPath);
    const size_t slash = canonical.rfind('/');
    if (slash == std::string::npos)
      return "." + canonical + ".claim";
    return canonical.substr(0, slash + 1) + "." + canonical.substr(slash + 1) + ".claim";
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(Hash(CanonicalPath(listPath))));
  return directory + "/vexmoor-" + hex;
}

std::string InstanceBasePath(const std::string &listPath) {
  return InstanceBasePathIn(listPath, InstanceDirectory());
}

InstanceLock::InstanceLock(const std::string &lockPath) {
  m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) {
    m_reason = "cannot open " + EscapeControls(lockPath) + ": " + std::strerror(errno);
    return;
  }
  // flock, not fcntl: its lock belongs to this descriptor, so no other close
  // of the same file in this process lets it go.
  int result;
  do
    result = ::flock(m_fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) {
    m_state = State::kTaken;
    return;
  }
  if (errno == EWOULDBLOCK) {
    m_state = State::kHeld;
  } else {
    m_reason = "cannot lock " + EscapeControls(lockPath) + ": " + std::strerror(errno);
  }
  ::close(m_fd);
  m_fd = -1;
}

InstanceLock::~InstanceLock() {
  if (m_fd >= 0)
    ::close(m_fd);
}

} // namespace vexmoor
