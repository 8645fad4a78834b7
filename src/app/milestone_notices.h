#pragma once

// Milestones told as desktop notifications: one a milestone, naming the
// video; clicking one brings the window forward with the video's row
// selected. Without a notification service nothing is shown and nothing else
// changes.

#include "history/history_store.h"

#include <memory>
#include <vector>

namespace vexmoor {

namespace pack {
class DesktopNotifier;
}
struct ProgramParts;

/// VEXMOOR_NOTIFY: "0" turns the notifications off; unset or anything else
/// leaves them on.
bool NotificationsWanted();

class MilestoneNotices {
public:
  explicit MilestoneNotices(ProgramParts &parts);
  ~MilestoneNotices();
  MilestoneNotices(const MilestoneNotices &) = delete;
  MilestoneNotices &operator=(const MilestoneNotices &) = delete;

  /// One notification for each milestone.
  void Tell(const std::vector<history::Milestone> &passed);

private:
  void ShowRowOf(const std::string &av);
  ProgramParts &m_parts;
  std::unique_ptr<pack::DesktopNotifier> m_notifier;
};

} // namespace vexmoor
