#pragma once

#include <string>

namespace vexmoor {

/// The user's data directory: $XDG_DATA_HOME when it is an absolute path,
/// else $HOME/.local/share; empty when neither is known.
std::string UserDataDirectory();

/// The user's configuration directory: $XDG_CONFIG_HOME when it is an
/// absolute path, else $HOME/.config; empty when neither is known.
std::string UserConfigDirectory();

/// True when `path` is a directory this process may create files in.
bool IsWritableDirectory(const std::string &path);

/// True when something exists at `path`.
bool PathExists(const std::string &path);

/// Makes the directory and any missing parents (new ones with mode 0700, as
/// the XDG base-directory rules ask). True when it exists afterwards.
bool MakeDirectories(const std::string &path);

} // namespace vexmoor
