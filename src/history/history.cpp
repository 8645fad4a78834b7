/*
 * Opens and closes the history for a run and reports trouble on standard error, so that the
 * program can go on without it. A History object owns a store, in SQLite or PostgreSQL, and lends
 * it to its recorder. The free functions at the end keep a separate SQLite store in a global.
 */
#include "history/history.h"

#include "history/pg_store.h"

#include <cstdio>

namespace vexmoor::history {

namespace {
std::unique_ptr<Store> g_store;
const Clock kSystemClock;
} // namespace

std::unique_ptr<Store> OpenStoreIn(const std::string &directory, const Clock &clock,
                                   const StoreOptions &options) {
  Error error;
  std::string notice;
  auto store = Store::Open(directory + "/" + kHistoryFileName, clock, &error, &notice, options);
  // A notice does not mean failure: it can come with an open store or together with the error
  // below.
  if (!notice.empty())
    std::fprintf(stderr, "vexmoor: history: %s\n", notice.c_str());
  if (!store)
    std::fprintf(stderr, "vexmoor: history: %s; going on without history\n", error.message.c_str());
  return store;
}

std::unique_ptr<FigureStore> OpenStoreAt(const std::string &address) {
  Error error;
  std::unique_ptr<FigureStore> store = PgStore::Open(address, &error);
  if (!store)
    std::fprintf(stderr, "vexmoor: history: %s; going on without history\n", error.message.c_str());
  return store;
}

bool History::Open(const std::string &directory, const StoreOptions &options) {
  // What the recorder still holds is written to the old store before another one takes its place.
  Close();
  m_options = options;
  if (!m_address.empty())
    m_store = OpenStoreAt(m_address);
  else
    m_store = OpenStoreIn(directory, m_clock, options);
  // The recorder only borrows the pointer; it gets null when opening failed.
  m_recorder.SetStore(m_store.get());
  return m_store != nullptr;
}

void History::Close() {
  if (m_store && m_recorder.Pending() > 0) {
    m_store->SetBusyTimeout(m_options.openTimeoutMs);
    Error error;
    if (!m_recorder.Write(&error))
      std::fprintf(stderr,
                   "vexmoor: history: could not record the figures of %zu queries (%s); they are "
                   "lost\n",
                   m_recorder.Pending(), error.message.c_str());
  }
  // The recorder lets go of the store before the store is destroyed, so that it never holds a
  // dangling pointer.
  m_recorder.SetStore(nullptr);
  m_store.reset();
}

bool OpenHistory(const std::string &directory) {
  // Closed first, since the assignment alone would open the new store while the old one was still
  // open.
  g_store.reset();
  g_store = OpenStoreIn(directory, kSystemClock);
  return g_store != nullptr;
}

void CloseHistory() { g_store.reset(); }

Store *ActiveHistory() { return g_store.get(); }

void GiveUpHistory(const std::string &why) {
  if (!g_store)
    return;
  g_store->Rollback();
  g_store.reset();
  std::fprintf(stderr, "vexmoor: history: %s; going on without history\n", why.c_str());
}

std::int64_t Now() { return kSystemClock.Now(); }

} // namespace vexmoor::history
