#include "app/history_notice.h"

#include "pack/window_host.h"
#include "window/refresh_status.h"
#include "window/texts.h"

#include <QTimer>

namespace vexmoor {

namespace {

// How long "works again" stays under the table.
constexpr int kRecoveredShownMs = 10000;

} // namespace

HistoryNotice::HistoryNotice(pack::WindowHost &window)
    : m_window(window), m_clear(std::make_unique<QTimer>()) {
  m_clear->setSingleShot(true);
  QObject::connect(m_clear.get(), &QTimer::timeout, [this] { Show({}); });
}

HistoryNotice::~HistoryNotice() = default;

void HistoryNotice::Tell(bool works) {
  Show(works ? texts::kHistoryWorksAgain : texts::kHistoryCannotWrite);
  if (works)
    m_clear->start(kRecoveredShownMs);
  else
    m_clear->stop();
}

void HistoryNotice::Show(const std::string &text) {
  m_text = text;
  // The notice stands in the status line under the table, beside the refreshes.
  SetHistoryNotice(text);
}

} // namespace vexmoor
