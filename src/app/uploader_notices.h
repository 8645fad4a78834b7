#pragma once

// Followed uploaders in the window: their watch (the file, the checks on the
// worker), a desktop notice for each new upload (a click shows its row) and
// the boxes of the follow commands.

#include "video/uploader_settings.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vexmoor {

namespace pack {
class DesktopNotifier;
}
struct ProgramParts;
class UploaderWatch;

class FollowedUploaders {
public:
  /// Reads the file of followed uploaders; `notify`: new uploads raise
  /// notices; `window`: what a follow command says goes to a box, else to
  /// standard error (the collector).
  FollowedUploaders(ProgramParts &parts, UploaderSettings settings,
                    std::optional<std::chrono::milliseconds> tick, bool notify, bool window = true);
  ~FollowedUploaders();
  FollowedUploaders(const FollowedUploaders &) = delete;
  FollowedUploaders &operator=(const FollowedUploaders &) = delete;

  /// Once the window is shown: the checks begin.
  void Start();

private:
  void ShowRowOf(std::uint64_t aid);
  ProgramParts &m_parts;
  std::unique_ptr<UploaderWatch> m_watch;
  std::unique_ptr<pack::DesktopNotifier> m_notifier;
};

} // namespace vexmoor
