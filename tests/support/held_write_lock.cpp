/*
 * Opens a connection of its own, begins an immediate transaction and leaves a thread to roll it
 * back, after `hold` or once Release sets m_releasing.
 */
#include "support/held_write_lock.h"

#include <sqlite3.h>

namespace vexmoor::testing {

HeldWriteLock::HeldWriteLock(const std::string &path, std::chrono::milliseconds hold) {
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even on failure. No thread starts here, so Release finds
    // nothing to join.
    sqlite3_close(m_db);
    m_db = nullptr;
    return;
  }
  m_taken = true;
  m_release = std::thread([this, hold] {
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait_for(lock, hold, [this] { return m_releasing; });
    }
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
  });
}

void HeldWriteLock::Release() {
  {
    const std::lock_guard lock(m_mutex);
    m_releasing = true;
  }
  m_wake.notify_all();
  if (m_release.joinable())
    m_release.join();
}

} // namespace vexmoor::testing
