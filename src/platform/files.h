#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

/// Directory of the running executable (from /proc/self/exe), without a
/// trailing slash; empty when it cannot be found.
std::string ExecutableDirectory();

/// The whole content of a file; empty when it cannot be opened or read.
std::string ReadWholeFile(const std::string &path);

/// Replaces `path` atomically: writes a temporary file in the same directory,
/// flushes it to disk and renames it over `path`. On failure the old file is
/// left whole, the temporary removed, and false returned with a reason in
/// `error` (when given).
bool WriteFileAtomically(const std::string &path, std::string_view bytes,
                         std::string *error = nullptr);

} // namespace vexmoor
