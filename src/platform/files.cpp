#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vexmoor {

namespace {

std::atomic<AtomicWriteStep> g_failingStep{AtomicWriteStep::kNone};

bool Failing(AtomicWriteStep step) {
  if (g_failingStep.load() != step)
    return false;
  errno = EIO;
  return true;
}

bool Fail(std::string *error, const std::string &what) {
  if (error != nullptr)
    *error = what + ": " + std::strerror(errno);
  return false;
}

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes the descriptor and removes the temporary unless released.
class TempFile {
public:
  TempFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  ~TempFile() {
    Close();
    if (!m_path.empty())
      ::unlink(m_path.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  int fd() const { return m_fd; }
  const std::string &path() const { return m_path; }
  bool Close() {
    if (m_fd < 0)
      return true;
    int result = ::close(m_fd);
    m_fd = -1;
    return result == 0;
  }
  void Release() { m_path.clear(); }

private:
  int m_fd;
  std::string m_path;
};

} // namespace

std::string ExecutableDirectory() {
  std::string buffer(PATH_MAX, '\0');
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
      return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  size_t slash = buffer.rfind('/');
  if (slash == std::string::npos)
    return {};
  return buffer.substr(0, slash); // "" for a program in the root directory
}

std::string ReadWholeFile(const std::string &path) {
  // Non-blocking, so that a FIFO in the file's place cannot hang the open;
  // anything but a regular file then reads as no bytes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return {};
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  if (info.st_size > 0)
    content.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      content.clear(); // a read that fails gives no bytes, not a part
      break;
    }
    if (n == 0)
      break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

bool WriteFileAtomically(const std::string &requestedPath, std::string_view bytes,
                         std::string *error) {
  std::string path = requestedPath;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // Replace what the link points to, so that the link stays a link.
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  bool keepMode = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const std::string directory = DirectoryOf(path);

  // A name of our own beside the target, so the rename never crosses file systems.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::string base = path.substr(path.rfind('/') + 1);
  int fd = -1;
  std::string tempPath;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempPath = (directory == "/" ? "" : directory) + "/." + base + ".tmp." +
               std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
               std::to_string(random() % 100000);
    if (Failing(AtomicWriteStep::kCreate))
      break;
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return Fail(error, "cannot create a temporary file in " + directory);
  TempFile temp(fd, tempPath);

  if (keepMode && ::fchmod(temp.fd(), info.st_mode & 07777) != 0)
    return Fail(error, "cannot set the mode of " + tempPath);
  while (!bytes.empty()) {
    ssize_t n =
        Failing(AtomicWriteStep::kWrite) ? -1 : ::write(temp.fd(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return Fail(error, "cannot write " + tempPath);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (Failing(AtomicWriteStep::kSync) || ::fsync(temp.fd()) != 0)
    return Fail(error, "cannot flush " + tempPath);
  if (!temp.Close())
    return Fail(error, "cannot close " + tempPath);
  if (Failing(AtomicWriteStep::kRename) || ::rename(tempPath.c_str(), path.c_str()) != 0)
    return Fail(error, "cannot replace " + path);
  temp.Release();

  // Makes the rename itself durable. Some file systems cannot flush a
  // directory; the new content is in place either way, so that is no failure.
  int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void FailAtomicWriteStepForTests(AtomicWriteStep step) { g_failingStep = step; }

} // namespace vexmoor
