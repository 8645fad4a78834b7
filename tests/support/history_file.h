#pragma once

#include <string>

namespace vexmoor::testing {

/// Whether the SQLite history at `path` holds at least `count` videos
/// within 30 s, read from the file as another program would. Nothing else
/// runs on the calling thread meanwhile (no event is processed).
bool WaitForRecordedVideos(const std::string &path, int count);

/// The same, for video `av` as the history names it.
bool WaitForRecordedVideo(const std::string &path, const std::string &av);

} // namespace vexmoor::testing
