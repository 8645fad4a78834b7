#include "app/start_progress.h"

#include "window/refresh_status.h"
#include "window/table_texts.h"

namespace vexmoor {

StartUpProgress::StartUpProgress(ProgramParts &parts, std::function<void()> skip) : m_parts(parts) {
  if (skip)
    m_window.SetButton(texts::kSkip, std::move(skip));
  m_window.Start(kDelayMs);
  // The status line counts the round's rows and failures; this window says
  // the same, so failed rows never read as progress.
  m_parts.progress = [this](int done, int total) {
    m_window.SetProgress(RefreshStatusLine.ProgressText(), done, total);
    m_window.SetProblem(RefreshStatusLine.RunningFailureText());
  };
}

StartUpProgress::~StartUpProgress() {
  m_parts.progress = {};
  m_window.Close();
}

} // namespace vexmoor
