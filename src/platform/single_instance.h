#pragma once

#include <string>

namespace vexmoor {

/// `runtime` when it is an absolute path to a directory of this user's that
/// no one else may enter (mode 0700), else `fallback` (made with mode 0700)
/// on the same terms. Empty when neither is.
std::string PrivateDirectory(const char *runtime, const std::string &fallback);

/// This user's private directory for locks and sockets: PrivateDirectory of
/// $XDG_RUNTIME_DIR and /tmp/vexmoor-UID.
std::string InstanceDirectory();

/// The path, without suffix, of the lock and socket of one list: in
/// `directory`, "vexmoor-" and 16 hex digits of a hash of the list's
/// canonical path (a link's target, so two links to one file are one list; a
/// file not yet made counts by its canonical directory). With no directory,
/// beside the list: its canonical path with a dot before the name and
/// ".claim" after it.
std::string InstanceBasePathIn(const std::string &listPath, const std::string &directory);
/// The same in InstanceDirectory().
std::string InstanceBasePath(const std::string &listPath);

/// An exclusive lock (flock) on a file. The kernel drops it when the process
/// ends however it ends, so a killed holder never blocks the next; it is not
/// passed to programs this process starts.
class InstanceLock {
public:
  enum class State {
    kTaken,  ///< this object holds the lock
    kHeld,   ///< someone else holds it
    kFailed, ///< the file cannot be opened or locked; see reason()
  };

  /// Tries once, without waiting; makes the file (mode 0600) when missing.
  explicit InstanceLock(const std::string &lockPath);
  ~InstanceLock();
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;

  State state() const { return m_state; }
  /// The system's reason for kFailed; empty otherwise.
  const std::string &reason() const { return m_reason; }

private:
  int m_fd = -1;
  State m_state = State::kFailed;
  std::string m_reason;
};

} // namespace vexmoor
