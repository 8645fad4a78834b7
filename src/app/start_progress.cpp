#include "app/start_progress.h"

#include "window/table_texts.h"
#include "window/texts.h"

#include <string>

namespace vexmoor {

StartUpProgress::StartUpProgress(ProgramParts &parts, std::function<void()> skip) : m_parts(parts) {
  if (skip)
    m_window.SetButton(texts::kSkip, std::move(skip));
  m_window.Start(kDelayMs);
  m_parts.progress = [this](int done, int total) {
    m_window.SetProgress(texts::kRefreshing + " " + std::to_string(done) + " / " +
                             std::to_string(total),
                         done, total);
  };
}

StartUpProgress::~StartUpProgress() {
  m_parts.progress = {};
  m_window.Close();
}

} // namespace vexmoor
