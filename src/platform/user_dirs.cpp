/*
 * Finds the user's data and configuration directories from the environment, and tests or makes
 * directories. The lookups only build a path without touching the disk, so the directory may still
 * have to be made.
 */
#include "platform/user_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vexmoor {

std::string UserDataDirectory() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return xdg;
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/share";
  return {};
}

std::string UserConfigDirectory() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return xdg;
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.config";
  return {};
}

bool IsWritableDirectory(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool PathExists(const std::string &path) {
  // lstat does not follow a link, so a dangling one counts as existing.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool MakeDirectories(const std::string &path) {
  if (path.empty())
    return false;
  // The search starts at 1 to pass over the root slash: "/a/b" makes "/a", then "/a/b".
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  // EEXIST is also what a plain file gives, so only this check shows that the path is a directory.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace vexmoor
