#include "platform/files.h"

#include "platform/terminal_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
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

// An I/O fault from errno, its text naming the step and the path.
FileFault IoFault(FileFaultKind kind, const std::string &path, const std::string &what,
                  const std::string &subject) {
  return {kind, path, what + " " + EscapeControls(subject) + ": " + std::strerror(errno)};
}

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

FileFaultKind KindOfType(mode_t mode) {
  if (S_ISDIR(mode))
    return FileFaultKind::kDirectory;
  if (S_ISFIFO(mode))
    return FileFaultKind::kFifo;
  if (S_ISSOCK(mode))
    return FileFaultKind::kSocket;
  return FileFaultKind::kDevice;
}

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0)
    return std::to_string(bytes / kMiB) + " MiB";
  if (bytes % 1024 == 0)
    return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// What is at the end of a path: the file a link points to, or the path itself.
struct Target {
  std::string path;
  bool exists = false;
  struct stat info {};
  FileFault fault;
};

// `ioKind` is the kind of a system call's failure (reading or writing).
// Unless `followLinks`, a symbolic link is itself the target, to be replaced.
Target ResolveTarget(const std::string &path, FileFaultKind ioKind, bool followLinks = true) {
  Target target;
  target.path = path;
  if (::lstat(path.c_str(), &target.info) != 0) {
    if (errno != ENOENT)
      target.fault = IoFault(ioKind, path, "cannot look at", path);
    return target;
  }
  target.exists = true;
  if (S_ISLNK(target.info.st_mode) && !followLinks)
    return target;
  if (S_ISLNK(target.info.st_mode)) {
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
        target.fault = {FileFaultKind::kDanglingLink, path, {}};
      else
        target.fault = IoFault(ioKind, path, "cannot follow the link", path);
      return target;
    }
    target.path = resolved;
    std::free(resolved);
    if (::stat(target.path.c_str(), &target.info) != 0) {
      target.fault = IoFault(ioKind, target.path, "cannot look at", target.path);
      return target;
    }
  }
  if (!S_ISREG(target.info.st_mode))
    target.fault = {KindOfType(target.info.st_mode), target.path, {}};
  return target;
}

FileFault TooLarge(const std::string &path, std::uint64_t maxBytes) {
  return {FileFaultKind::kTooLarge, path, "larger than " + SizeText(maxBytes)};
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

// `privateMode`: the file becomes the writer's with mode 0600, whatever the
// old one was.
FileFault Replace(const std::string &requestedPath, std::string_view bytes,
                  std::optional<std::uint64_t> maxBytes, bool privateMode = false) {
  constexpr FileFaultKind kWrite = FileFaultKind::kCannotWrite;
  // A secret is never written where a link points, but in the link's place.
  const Target target = ResolveTarget(requestedPath, kWrite, !privateMode);
  if (target.fault)
    return target.fault;
  const std::string &path = target.path;
  if (target.exists && maxBytes && static_cast<std::uint64_t>(target.info.st_size) > *maxBytes)
    return TooLarge(path, *maxBytes);
  const std::string directory = DirectoryOf(path);

  // A name of our own beside the target, so the rename never crosses file
  // systems; the pid in it tells RemoveStaleTemporaries whose it is.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::string base = BaseNameOf(path);
  int fd = -1;
  std::string tempPath;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempPath = (directory == "/" ? "" : directory) + "/." + base + ".tmp." +
               std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
               std::to_string(random() % 100000);
    if (Failing(AtomicWriteStep::kCreate))
      break;
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                privateMode ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return IoFault(kWrite, path, "cannot create a temporary file in", directory);
  TempFile temp(fd, tempPath);

  if (privateMode) {
    if (::fchmod(temp.fd(), 0600) != 0)
      return IoFault(kWrite, path, "cannot set the mode of", tempPath);
  } else if (target.exists) {
    // The owner first: changing it may clear set-id bits that the mode then
    // puts back. Only root may give a file away, so a failed chown is no
    // failure; a file of another owner then becomes the writer's.
    struct stat mine {};
    if (::fstat(temp.fd(), &mine) == 0 &&
        (mine.st_uid != target.info.st_uid || mine.st_gid != target.info.st_gid) &&
        ::fchown(temp.fd(), target.info.st_uid, target.info.st_gid) != 0 &&
        ::fchown(temp.fd(), static_cast<uid_t>(-1), target.info.st_gid) != 0) {
      // Kept as the writer's.
    }
    if (::fchmod(temp.fd(), target.info.st_mode & 07777) != 0)
      return IoFault(kWrite, path, "cannot set the mode of", tempPath);
  }
  while (!bytes.empty()) {
    ssize_t n =
        Failing(AtomicWriteStep::kWrite) ? -1 : ::write(temp.fd(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return IoFault(kWrite, path, "cannot write", tempPath);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (Failing(AtomicWriteStep::kSync) || ::fsync(temp.fd()) != 0)
    return IoFault(kWrite, path, "cannot flush", tempPath);
  if (!temp.Close())
    return IoFault(kWrite, path, "cannot close", tempPath);

  // Something else may have taken the target's place meanwhile; it is never
  // replaced by a file.
  const Target now = ResolveTarget(requestedPath, kWrite, !privateMode);
  if (now.fault)
    return now.fault;
  if (now.path != path) {
    errno = EAGAIN;
    return IoFault(kWrite, path, "the link changed while writing", requestedPath);
  }
  if (g_failingStep.load() == AtomicWriteStep::kEndBeforeRename)
    ::_exit(0);
  if (Failing(AtomicWriteStep::kRename) || ::rename(tempPath.c_str(), path.c_str()) != 0)
    return IoFault(kWrite, path, "cannot replace", path);
  temp.Release();

  // Makes the rename itself durable. Some file systems cannot flush a
  // directory; the new content is in place either way, so that is no failure.
  int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

// The pid of a temporary name ".BASE.tmp.PID.N.N", or 0 when it is not one.
pid_t TemporaryWriter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix))
    return 0;
  name.remove_prefix(prefix.size());
  long long numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
      ++digits;
    if (digits == 0 || digits > 9)
      return 0;
    for (size_t k = 0; k < digits; ++k)
      numbers[i] = numbers[i] * 10 + (name[k] - '0');
    name.remove_prefix(digits);
    if (i < 2) {
      if (name.empty() || name.front() != '.')
        return 0;
      name.remove_prefix(1);
    }
  }
  return name.empty() ? static_cast<pid_t>(numbers[0]) : 0;
}

// The pid of an earlier form of temporary name, "BASE.tmp-PID-N" (the device
// cookies' own writer made them), or 0 when it is not one.
pid_t EarlierTemporaryWriter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix))
    return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  const auto allDigits = [](std::string_view digits) {
    return !digits.empty() && digits.size() <= 9 &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !allDigits(name.substr(0, dash)) ||
      !allDigits(name.substr(dash + 1)))
    return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash))
    pid = pid * 10 + (c - '0');
  return pid;
}

bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

std::string FileFaultText(const FileFault &fault) {
  const std::string path = EscapeControls(fault.path);
  switch (fault.kind) {
  case FileFaultKind::kNone:
    return {};
  case FileFaultKind::kDirectory:
    return path + " is a directory, not a file";
  case FileFaultKind::kDevice:
    return path + " is a device, not a file";
  case FileFaultKind::kFifo:
    return path + " is a named pipe, not a file";
  case FileFaultKind::kSocket:
    return path + " is a socket, not a file";
  case FileFaultKind::kDanglingLink:
    return path + " is a symbolic link to nothing";
  case FileFaultKind::kTooLarge:
    return path + " is " + fault.reason;
  case FileFaultKind::kCannotRead:
  case FileFaultKind::kCannotWrite:
    return fault.reason;
  }
  return {};
}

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
  FileRead read = ReadListFile(path, UINT64_MAX);
  return read.fault ? std::string() : std::move(read.bytes);
}

FileRead ReadListFile(const std::string &path, std::uint64_t maxBytes) {
  FileRead result;
  const Target target = ResolveTarget(path, FileFaultKind::kCannotRead);
  result.exists = target.exists;
  if (target.fault || !target.exists) {
    result.fault = target.fault;
    return result;
  }
  if (static_cast<std::uint64_t>(target.info.st_size) > maxBytes) {
    result.fault = TooLarge(target.path, maxBytes);
    return result;
  }
  // Non-blocking, so that a FIFO put in the file's place since the look
  // cannot hang the open; its type is checked again on the descriptor.
  int fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.fault = IoFault(FileFaultKind::kCannotRead, target.path, "cannot open", target.path);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.fault = {KindOfType(info.st_mode), target.path, {}};
    ::close(fd);
    return result;
  }
  result.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  result.owner = static_cast<std::uint32_t>(info.st_uid);
  if (info.st_size > 0)
    result.bytes.reserve(static_cast<size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), maxBytes)));
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      result.fault = IoFault(FileFaultKind::kCannotRead, target.path, "cannot read", target.path);
      break;
    }
    if (n == 0)
      break;
    // A file that grows while it is read is held to the same bound.
    if (static_cast<std::uint64_t>(n) > maxBytes - result.bytes.size()) {
      result.fault = TooLarge(target.path, maxBytes);
      break;
    }
    result.bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (result.fault)
    result.bytes.clear(); // a part is never given
  return result;
}

FileRead ReadSmallFile(const std::string &path, std::uint64_t maxBytes) {
  return ReadListFile(path, maxBytes);
}

std::string UntrustedReason(const FileRead &read) {
  if (read.owner != static_cast<std::uint32_t>(::geteuid()))
    return "is owned by another user";
  if ((read.mode & (S_IWGRP | S_IWOTH)) != 0)
    return "can be changed by others";
  return {};
}

FileFault WriteListFile(const std::string &path, std::string_view bytes, std::uint64_t maxBytes) {
  return Replace(path, bytes, maxBytes);
}

FileFault ReplaceFileAtomically(const std::string &path, std::string_view bytes) {
  return Replace(path, bytes, std::nullopt);
}

FileFault ReplacePrivateFile(const std::string &path, std::string_view bytes) {
  return Replace(path, bytes, std::nullopt, true);
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes, std::string *error) {
  const FileFault fault = ReplaceFileAtomically(path, bytes);
  if (fault && error != nullptr)
    *error = FileFaultText(fault);
  return !fault;
}

int RemoveStaleTemporaries(const std::string &path) {
  const Target target = ResolveTarget(path, FileFaultKind::kCannotWrite);
  const std::string directory = DirectoryOf(target.path);
  const std::string prefix = "." + BaseNameOf(target.path) + ".tmp.";
  const std::string earlierPrefix = BaseNameOf(target.path) + ".tmp-";
  DIR *dir = ::opendir(directory.c_str());
  if (dir == nullptr)
    return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent *entry = ::readdir(dir)) {
    pid_t writer = TemporaryWriter(entry->d_name, prefix);
    if (writer == 0)
      writer = EarlierTemporaryWriter(entry->d_name, earlierPrefix);
    struct stat info {};
    if (writer <= 0 || ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      continue;
    // A live writer renames its temporary within moments; a pid in use for
    // over a minute may well be another process that got the same number.
    if (Running(writer) && now - info.st_mtime <= 60)
      continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

void FailAtomicWriteStepForTests(AtomicWriteStep step) { g_failingStep = step; }

} // namespace vexmoor
