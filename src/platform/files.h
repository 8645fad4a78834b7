#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

/// Directory of the running executable (from /proc/self/exe), without a
/// trailing slash; empty when it cannot be found.
std::string ExecutableDirectory();

/// The whole content of a file; empty when it cannot be opened or read, or
/// when it is no regular file (a directory, a FIFO, a device).
std::string ReadWholeFile(const std::string &path);

/// Replaces `path` atomically: writes a temporary file in the same directory,
/// flushes it to disk and renames it over `path`. On failure the old file is
/// left whole, the temporary removed, and false returned with a reason in
/// `error` (when given).
///
/// A new file gets mode 0666 less the umask; a replaced file keeps its mode.
/// When `path` is a symbolic link, the file it points to is replaced.
bool WriteFileAtomically(const std::string &path, std::string_view bytes,
                         std::string *error = nullptr);

/// Steps of WriteFileAtomically that a test can make fail.
enum class AtomicWriteStep { kNone, kCreate, kWrite, kSync, kRename };

/// Test seam: the given step of every following WriteFileAtomically fails
/// with EIO until it is reset with kNone.
void FailAtomicWriteStepForTests(AtomicWriteStep step);

} // namespace vexmoor
