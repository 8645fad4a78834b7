#include "window/refresh_status.h"

#include "window/table_controls.h"
#include "window/table_texts.h"
#include "window/texts.h"

#include <ctime>

namespace vexmoor {

RefreshStatus RefreshStatusLine;

void SetHistoryNotice(std::string text) { RefreshStatusLine.SetHistoryNotice(std::move(text)); }

std::string LocalClockText(std::int64_t seconds, bool withSeconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, withSeconds ? "%H:%M:%S" : "%H:%M", &local);
  return text;
}

void RefreshStatus::Show(pack::StatusLine *line) {
  m_line = line;
  Update();
}

void RefreshStatus::SetPeriod(std::int64_t seconds) {
  m_period = seconds;
  Update();
}

void RefreshStatus::SetNextAt(std::int64_t at) {
  m_next = at;
  Update();
}

void RefreshStatus::RoundStarted(int total) {
  m_running = true;
  m_done = 0;
  m_total = total;
  Update();
}

void RefreshStatus::RowDone(int done, int total) {
  m_done = done;
  m_total = total;
  Update();
}

void RefreshStatus::RoundEnded(std::int64_t now) {
  m_running = false;
  m_next = 0;
  m_last = now;
  Update();
}

void RefreshStatus::SetPausedUntil(std::int64_t until) {
  m_pausedUntil = until;
  Update();
}

void RefreshStatus::SetUserPaused(bool paused) {
  m_userPaused = paused;
  Update();
}

void RefreshStatus::SetHistoryNotice(std::string text) {
  m_notice = std::move(text);
  Update();
}

std::string RefreshStatus::Text() const {
  if (m_running)
    return texts::kRefreshing + " " + std::to_string(m_done) + " / " + std::to_string(m_total);
  if (m_pausedUntil != 0)
    return texts::kPausedUntil + LocalClockText(m_pausedUntil, false);
  if (m_last == 0)
    return m_userPaused ? texts::kRefreshPaused : std::string();
  std::string text = texts::kLastRefresh + LocalClockText(m_last, true);
  if (m_userPaused)
    text += texts::kRefreshPausedNote;
  else if (m_next != 0 || m_period > 0)
    text += texts::kNextRefresh + LocalClockText(m_next != 0 ? m_next : m_last + m_period, true);
  return text;
}

void RefreshStatus::Update() {
  if (m_line != nullptr)
    m_line->SetTexts(Text(), m_notice);
}

void RefreshStatus::Reset() { *this = RefreshStatus(); }

} // namespace vexmoor

namespace vexmoor {

pack::FilterBox VideoFilterBox;
pack::StatusLine RefreshStatusControl;

} // namespace vexmoor
