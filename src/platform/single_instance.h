#pragma once

#include <string>

namespace vexmoor {

/// This user's private directory for locks and sockets: $XDG_RUNTIME_DIR when
/// it is an absolute path to a directory of this user, else /tmp/vexmoor-UID
/// (made with mode 0700 and used only when it is this user's and no one
/// else may write to it). Empty when there is none.
std::string InstanceDirectory();

/// The path, without suffix, of the lock and socket of one list: in
/// InstanceDirectory(), "vexmoor-" and 16 hex digits of a hash of the list's
/// canonical path (a link's target, so two links to one file are one list; a
/// file not yet made counts by its canonical directory). Empty when there is
/// no instance directory.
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
