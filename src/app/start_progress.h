#pragma once

#include "pack/progress_window.h"
#include "watchlist/program_parts.h"

#include <functional>

namespace vexmoor {

/// While it lives (the first refresh), a refresh that takes longer than half
/// a second shows the progress window: the logo, "正在刷新 n / N" and a bar.
class StartUpProgress {
public:
  /// `skip` runs on a click on "跳过" (none: no button).
  explicit StartUpProgress(ProgramParts &parts, std::function<void()> skip = {});
  ~StartUpProgress();
  StartUpProgress(const StartUpProgress &) = delete;
  StartUpProgress &operator=(const StartUpProgress &) = delete;

  static constexpr int kDelayMs = 500;

private:
  ProgramParts &m_parts;
  pack::ProgressWindow m_window;
};

} // namespace vexmoor
