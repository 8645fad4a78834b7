#pragma once

// A window beside a collector: it asks the site nothing. Its rows are the
// list file's, their figures the history's as the collector records them
// (read again at each round's notice), greyed as the collector's after a
// refusal; its commands go to the collector over the claim's socket.

#include "app/claim_client.h"
#include "watchlist/program_parts.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace vexmoor {

class Follower {
public:
  /// Follows the asker on `socketPath`; `gone` runs (on the loop, once) when
  /// the asker has ended.
  Follower(ProgramParts &parts, const std::string &socketPath, std::function<void()> gone);
  ~Follower();
  Follower(const Follower &) = delete;
  Follower &operator=(const Follower &) = delete;

  /// Makes the rows the list file holds now (a row kept stays, with its
  /// figures), then shows their figures from the history.
  void ReadList();

  /// F5: the collector's round now.
  void RefreshNow();

  /// The line under the table: the collector records, and when next.
  void ShowStatus(const AskerStatus &status);

private:
  void OnNotice(const ClaimMessage &notice);
  /// The figures of every row from the history, read on the worker; after a
  /// refused round, the rows it did not reach greyed as its own are.
  void ShowRecordedFigures(const AskerStatus &status);

  ProgramParts &m_parts;
  std::unique_ptr<ClaimLink> m_link;
  std::function<void()> m_gone;
  /// When each row was last seen by the site, as last shown (the worker's
  /// reads come back to it after the follower may have gone).
  std::shared_ptr<std::unordered_map<std::uint64_t, std::int64_t>> m_seen =
      std::make_shared<std::unordered_map<std::uint64_t, std::int64_t>>();
};

} // namespace vexmoor
