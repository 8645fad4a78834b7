#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor {

/// Directory of the running executable (from /proc/self/exe), without a
/// trailing slash; empty when it cannot be found.
std::string ExecutableDirectory();

/// The whole content of a file; empty when it cannot be opened or read, or
/// when it is no regular file (a directory, a FIFO, a device).
std::string ReadWholeFile(const std::string &path);

/// The largest list file read or replaced: 16 MiB.
inline constexpr std::uint64_t kMaxListFileBytes = 16 * 1024 * 1024;

/// Why a file was neither read nor replaced.
enum class FileFaultKind {
  kNone,
  kDirectory,    ///< the path (or the link's target) is a directory
  kDevice,       ///< a character or block device
  kFifo,         ///< a named pipe
  kSocket,       ///< a local socket
  kDanglingLink, ///< a symbolic link to nothing (or a loop of links)
  kTooLarge,     ///< larger than the limit asked for
  kCannotRead,   ///< open or read failed; `reason` has the system's text
  kCannotWrite,  ///< a step of the write failed; `reason` has the system's text
};

/// A file fault: its kind, the path it concerns (the link's target when the
/// path is a link) and, for the two I/O kinds, what failed and why.
struct FileFault {
  FileFaultKind kind = FileFaultKind::kNone;
  std::string path;
  std::string reason;

  explicit operator bool() const { return kind != FileFaultKind::kNone; }
};

/// One line for standard error or a log, in English, with the path's control
/// characters escaped; empty for kNone.
std::string FileFaultText(const FileFault &fault);

/// A file read through ReadListFile.
struct FileRead {
  bool exists = false; ///< false when nothing is at the path (no fault then)
  std::string bytes;
  FileFault fault;
  std::uint32_t mode = 0;  ///< the permission bits of the file read
  std::uint32_t owner = 0; ///< its owner's user id
};

/// Reads the list file: a regular file, or a symbolic link (chain) to one,
/// of at most `maxBytes`. Nothing at the path gives exists == false and no
/// fault. A directory, device, FIFO or socket at the end, a dangling link, a
/// larger file or a failed read give no bytes and a fault; devices and FIFOs
/// are never opened, so nothing blocks.
FileRead ReadListFile(const std::string &path, std::uint64_t maxBytes = kMaxListFileBytes);

/// The largest small file read: the window file, the settings, cookies.
inline constexpr std::uint64_t kMaxSmallFileBytes = 64 * 1024;

/// Reads a small file the program keeps or is given (settings, the window
/// file, cookie files), as ReadListFile does: only a regular file (or a link
/// to one) of at most `maxBytes` is read, opened without blocking, so a FIFO
/// or a device at the path is refused at once and a huge or sparse file is
/// never read. Missing: exists == false and no fault; otherwise a fault that
/// FileFaultText tells in one line, and no bytes.
FileRead ReadSmallFile(const std::string &path, std::uint64_t maxBytes = kMaxSmallFileBytes);

/// Why a file read that holds a secret (a cookie file) is not to be trusted:
/// "is owned by another user" or "can be changed by others" (group or world
/// may write it); empty when it is the user's own and only theirs to change.
std::string UntrustedReason(const FileRead &read);

/// Replaces the list file atomically, as ReplaceFileAtomically does, but
/// refuses (and leaves whole) a target larger than `maxBytes`, so that a
/// file ReadListFile refused is never overwritten.
FileFault WriteListFile(const std::string &path, std::string_view bytes,
                        std::uint64_t maxBytes = kMaxListFileBytes);

/// Replaces `path` atomically: writes a temporary file beside the target,
/// flushes it to disk, renames it over the target and flushes the directory.
/// When `path` is a symbolic link, the target is the regular file it points
/// to: the link stays a link. A replaced file keeps its mode and, where the
/// process may, its owner and group; a new file gets mode 0666 less the umask.
/// Anything but a regular file or nothing at the end of the path (a
/// directory, device, FIFO, socket or a dangling link) is left as it is and
/// reported. On failure the old file is left whole and the temporary removed.
FileFault ReplaceFileAtomically(const std::string &path, std::string_view bytes);

/// ReplaceFileAtomically for a file that holds a secret: the new file is the
/// writer's with mode 0600 whatever the old one was (the temporary too,
/// before it holds a byte), and a symbolic link at `path` is replaced by the
/// file rather than followed.
FileFault ReplacePrivateFile(const std::string &path, std::string_view bytes);

/// ReplaceFileAtomically with the fault as one line of text in `error`
/// (when given); true on success.
bool WriteFileAtomically(const std::string &path, std::string_view bytes,
                         std::string *error = nullptr);

/// Removes the temporaries that a killed or failed replace of `path` left
/// beside its target (`.NAME.tmp.PID.N.N`, NAME the target's file name, or
/// the earlier `NAME.tmp-PID-N`):
/// only regular files of exactly that form whose writer is no longer running
/// or that were last written over a minute ago. Returns how many were
/// removed; a directory that cannot be read gives 0.
int RemoveStaleTemporaries(const std::string &path);

/// Steps of ReplaceFileAtomically that a test can make fail.
enum class AtomicWriteStep { kNone, kCreate, kWrite, kSync, kRename, kEndBeforeRename };

/// Test seam: the given step of every following ReplaceFileAtomically fails
/// with EIO until it is reset with kNone; kEndBeforeRename ends the process
/// (status 0) with the temporary written, as a kill there would.
void FailAtomicWriteStepForTests(AtomicWriteStep step);

} // namespace vexmoor
