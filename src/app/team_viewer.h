#pragma once

// A window on a team's shared list: it asks the site nothing. Its rows are
// the shared list's and their figures the history's as the collectors
// record them, read again every few seconds on the worker; its adds and
// deletes go to the shared list, where every collector and window sees them.

#include "watchlist/program_parts.h"

#include <QTimer>

#include <memory>
#include <string>
#include <unordered_map>

namespace vexmoor {

namespace history {
class SharedList;
}

class TeamViewer {
public:
  /// Follows the shared list at `address` (the history's).
  TeamViewer(ProgramParts &parts, std::string address);
  ~TeamViewer();
  TeamViewer(const TeamViewer &) = delete;
  TeamViewer &operator=(const TeamViewer &) = delete;

  /// Reads the list, its figures and the collectors now (on the worker).
  void RefreshNow();

private:
  ProgramParts &m_parts;
  std::string m_address;
  // Used on the worker only; shared with the tasks that may outlive the viewer.
  std::shared_ptr<std::unique_ptr<history::SharedList>> m_list;
  QTimer m_timer;
  // A read on its way: the next waits for it (shared with the read's own end).
  std::shared_ptr<bool> m_reading = std::make_shared<bool>(false);
  // When each row shown was last answered, as last read (the worker's alone).
  std::shared_ptr<std::unordered_map<std::uint64_t, std::int64_t>> m_answered =
      std::make_shared<std::unordered_map<std::uint64_t, std::int64_t>>();
};

} // namespace vexmoor
