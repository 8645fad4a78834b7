#pragma once

// The commands over followed uploaders that a person gives in the window:
// the panel "关注的UP主" and the chart of an uploader's followers.

#include <cstdint>

namespace vexmoor {

struct ProgramParts;

/// Opens (or raises) the panel of the followed uploaders: followers, today's
/// change, the last check, today's new videos and the state of each; its
/// buttons open the space page, draw the followers, unfollow.
void OpenUploaderPanel(ProgramParts &parts);
/// Shows the uploaders' latest in the panel, when it is open.
void RefreshUploaderPanel(ProgramParts &parts);
/// "关注这位UP主": follows the uploader of the selected row (the site is
/// asked who it is); nothing without a row.
void FollowSelectedVideosUploader(ProgramParts &parts);
/// Opens the chart window of `mid`'s followers, from the history.
void OpenFollowerChart(ProgramParts &parts, std::uint64_t mid);

} // namespace vexmoor
