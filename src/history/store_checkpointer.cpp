#include "history/store_internal.h"

#include <sqlite3.h>

#include <chrono>

namespace vexmoor::history {

namespace {

// A truncating checkpoint waits for readers and holds writers back meanwhile:
// never for long.
constexpr int kTruncateWaitMs = 100;

} // namespace

Store::Checkpointer::Checkpointer(std::string path, int idleMs)
    : m_path(std::move(path)), m_idleMs(idleMs), m_thread([this] { Run(); }) {}

Store::Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

void Store::Checkpointer::Poke() {
  {
    std::lock_guard lock(m_mutex);
    ++m_poked;
  }
  m_wake.notify_one();
}

void Store::Checkpointer::Settle() {
  std::unique_lock lock(m_mutex);
  const std::uint64_t target = m_poked;
  m_settled.wait(lock, [&] { return m_stop || m_done >= target; });
}

void Store::Checkpointer::Run() {
  std::unique_ptr<Database> db = Database::Open(m_path, {false, kTruncateWaitMs}, nullptr);
  // A connection that has not read the file does not know it is in WAL mode,
  // and a checkpoint on it does nothing: read the schema first.
  if (db && !db->Exec("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit) +
                      "; SELECT count(*) FROM sqlite_schema"))
    db.reset();
  auto checkpoint = [&](int mode) {
    if (db)
      sqlite3_wal_checkpoint_v2(db->handle(), nullptr, mode, nullptr, nullptr);
  };
  bool truncated = true;
  std::unique_lock lock(m_mutex);
  for (;;) {
    const bool poked = m_wake.wait_for(lock, std::chrono::milliseconds(m_idleMs),
                                       [this] { return m_stop || m_poked > m_done; });
    if (m_stop)
      break;
    if (!poked) {
      // Quiet for a while: start the log over at its smallest.
      if (!truncated) {
        lock.unlock();
        checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
        lock.lock();
        truncated = true;
      }
      continue;
    }
    const std::uint64_t target = m_poked;
    lock.unlock();
    checkpoint(SQLITE_CHECKPOINT_PASSIVE);
    lock.lock();
    m_done = target;
    truncated = false;
    m_settled.notify_all();
  }
  lock.unlock();
  checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
  lock.lock();
  m_settled.notify_all();
}

} // namespace vexmoor::history
