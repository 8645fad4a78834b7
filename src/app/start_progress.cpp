#include "app/start_progress.h"

#include "video/refresh_progress.h"
#include "window/texts.h"

#include <string>

namespace vexmoor {

StartUpProgress::StartUpProgress() {
  m_window.Start(kDelayMs);
  SetRefreshProgressHandler([this](int done, int total) {
    m_window.SetProgress(texts::kRefreshing + " " + std::to_string(done) + " / " +
                             std::to_string(total),
                         done, total);
  });
}

StartUpProgress::~StartUpProgress() {
  SetRefreshProgressHandler({});
  m_window.Close();
}

} // namespace vexmoor
