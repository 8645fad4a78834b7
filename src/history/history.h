#pragma once

// The program's history: the store in the watch list's directory and the
// recorder that writes into it, owned by whoever runs the program.

#include "history/history_store.h"
#include "history/recorder.h"
#include "platform/clock.h"

#include <memory>
#include <string>

namespace vexmoor::history {

/// Opens the store in `directory` (the watch list's). Null when that fails,
/// with one line on standard error ("...; going on without history"); a
/// notice (a broken file moved aside) also goes to standard error.
std::unique_ptr<Store> OpenStoreIn(const std::string &directory, const Clock &clock,
                                   const StoreOptions &options = {});
/// Opens the PostgreSQL history at `address`; null when that fails, with
/// one line on standard error (the address shown without its password).
std::unique_ptr<FigureStore> OpenStoreAt(const std::string &address);

/// The store and its recorder, for one run; a composition root owns one.
class History {
public:
  explicit History(const Clock &clock) : m_clock(clock), m_recorder(nullptr) {}
  ~History() { Close(); }
  History(const History &) = delete;
  History &operator=(const History &) = delete;

  /// Where the history is kept from the next Open: a PostgreSQL address
  /// (postgresql://…), or empty for the SQLite file in the list's directory.
  void SetAddress(std::string address) { m_address = std::move(address); }
  const std::string &address() const { return m_address; }

  /// Opens the store in `directory`, or at the address set; false (one line
  /// on standard error) when it cannot: the program then goes on without history.
  bool Open(const std::string &directory, const StoreOptions &options = {});
  /// Writes what a failed write kept, waiting for another program's write
  /// as long as an open would, then closes; what still cannot be written is
  /// told lost on standard error.
  void Close();

  /// Null when history is off.
  FigureStore *store() { return m_store.get(); }
  Recorder &recorder() { return m_recorder; }
  const Clock &clock() const { return m_clock; }

private:
  const Clock &m_clock;
  std::string m_address;
  std::unique_ptr<FigureStore> m_store;
  Recorder m_recorder;
  StoreOptions m_options;
};

// The run's one store as a global, for the callers not yet handed a History.

/// Opens the store in `directory`; false when the program goes on without.
bool OpenHistory(const std::string &directory);
/// Closes the store; nothing when none is open.
void CloseHistory();
/// The open store, or null when history is off.
Store *ActiveHistory();
/// A failed read or write: says so once on standard error and turns history
/// off for the rest of the run.
void GiveUpHistory(const std::string &why);
/// Seconds since 1970 (UTC) from the system clock.
std::int64_t Now();

} // namespace vexmoor::history
