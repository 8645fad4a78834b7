#include "app/history_notice.h"

#include "pack/window_host.h"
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
  if (text.empty() || m_window.widget() == nullptr) {
    m_label.Destroy();
    return;
  }
  // A label is made again to change its text.
  m_label.Create(m_window, 30, 472, 740, 24, text, {texts::kUiFont, 12}, 0xFFFFFF, 230);
  m_label.SetName("HistoryNotice");
  if (m_label.widget() != nullptr)
    m_label.widget()->show();
}

} // namespace vexmoor
