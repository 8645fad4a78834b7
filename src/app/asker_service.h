#pragma once

// What the list's asker (the window or the collector holding the claim)
// does for the other sides: the status, and the list's commands, one after
// another on its loop, so that no change from any side is lost. The list is
// written after every change, and watchers hear of it and of each round.

#include "app/claim_protocol.h"
#include "watchlist/program_parts.h"

#include <functional>

namespace vexmoor {

class SingleInstance;

class AskerService {
public:
  struct Hooks {
    std::function<AskerStatus()> status;
    /// F5 from another side: a round now unless a pause holds; false then.
    std::function<bool()> refreshNow;
    /// The collector: every change of the list is written at once, watched
    /// or not (rows that join by themselves are not lost to a kill).
    bool writeEveryChange = false;
  };

  /// Serves `claim`'s requests on `parts` until it goes.
  AskerService(ProgramParts &parts, SingleInstance &claim, Hooks hooks);
  ~AskerService();
  AskerService(const AskerService &) = delete;
  AskerService &operator=(const AskerService &) = delete;

  /// A round has ended: the watchers hear of it.
  void RoundEnded();

private:
  void ListChanged();

  ProgramParts &m_parts;
  SingleInstance &m_claim;
  Hooks m_hooks;
};

/// The rows a "remove" names: each AV text (digits, "av…", a BV id or an
/// address, UTF-8) matched against the rows' numbers and entries.
std::vector<std::uint64_t> RowsNamed(const ProgramParts &parts,
                                     const std::vector<std::string> &names);

} // namespace vexmoor
