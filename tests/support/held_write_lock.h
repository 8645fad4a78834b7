#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace vexmoor::testing {

/// The write lock of an SQLite file, taken from a connection of its own as
/// another program's long write would take it, and let go after `hold` or
/// at Release, whichever comes first.
class HeldWriteLock {
public:
  HeldWriteLock(const std::string &path, std::chrono::milliseconds hold);
  ~HeldWriteLock() { Release(); }
  HeldWriteLock(const HeldWriteLock &) = delete;
  HeldWriteLock &operator=(const HeldWriteLock &) = delete;

  /// Whether the lock was taken (false: the file was busy or unusable).
  bool taken() const { return m_taken; }
  /// Lets the lock go now, if it is still held, and waits until it has gone.
  void Release();

private:
  sqlite3 *m_db = nullptr;
  bool m_taken = false;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_releasing = false;
  std::thread m_release;
};

} // namespace vexmoor::testing
