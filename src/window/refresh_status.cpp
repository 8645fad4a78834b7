/*
 * Keeps what is known about refresh rounds and writes it to the status line under the table. Each
 * setter stores its value and calls Update, which composes the text anew and offers or withdraws
 * the retry action. A round runs from RoundStarted through RowDone and RowFailed to RoundEnded;
 * its failures gather in m_round and are copied to m_ended at the end. The idle text and the retry
 * read m_ended, the running text m_round.
 */
#include "window/refresh_status.h"

#include "window/outcome_texts.h"
#include "window/table_controls.h"
#include "window/table_texts.h"
#include "window/texts.h"

#include <algorithm>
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

// The line is not owned and must outlive its use here. Null stops the writing but leaves the
// former line's text as it was.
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
  // m_ended is left alone, so LastFailure still tells of the previous round while this one runs.
  m_round = RoundFailure{};
  m_round.total = total;
  Update();
}

void RefreshStatus::RowDone(int done, int total) {
  m_done = done;
  m_total = total;
  Update();
}

void RefreshStatus::RowFailed(const QueryFailure &failure, std::int64_t retryAt) {
  // The count covers every failure, but the reason kept is the latest one. m_done does not move
  // here; RowDone reports that.
  ++m_round.rows;
  m_round.last = failure;
  m_round.retryAt = retryAt;
  Update();
}

void RefreshStatus::RoundEnded(std::int64_t now, const std::optional<QueryFailure> &endedBy) {
  m_running = false;
  // Drops the time of the round that has just run. SetNextAt has to come after this call, or its
  // value is lost and the period counts instead.
  m_next = 0;
  m_last = now;
  // A round ended early names why, even when its rows were told otherwise.
  if (endedBy && endedBy->kind != FailureKind::kCancelled) {
    m_round.last = *endedBy;
    // Rows not reached count as failed: with 20 rows, 12 done and 3 failures, max(3, 8) gives 8.
    // The larger number is taken, not the sum.
    m_round.rows = std::max(m_round.rows, m_total - m_done);
  }
  m_ended = m_round;
  Update();
}

void RefreshStatus::SetRetryAction(std::function<void()> retry) {
  m_retry = std::move(retry);
  Update();
}

std::optional<RoundFailure> RefreshStatus::LastFailure() const {
  if (m_ended.rows == 0)
    return std::nullopt;
  return m_ended;
}

bool RefreshStatus::RetryOffered() const {
  return m_retry && !m_running && m_pausedUntil == 0 && m_ended.rows > 0;
}

void RefreshStatus::SetPausedUntil(std::int64_t until) {
  m_pausedUntil = until;
  Update();
}

void RefreshStatus::SetHistoryNotice(std::string text) {
  m_notice = std::move(text);
  Update();
}

bool RefreshStatus::Retry() {
  // Checked again at the moment of the call, since a round or a pause may have begun after the
  // action was offered.
  if (!RetryOffered())
    return false;
  // A copy: the retry may set the action again.
  const std::function<void()> retry = m_retry;
  retry();
  return true;
}

std::string FailedRowsText(const RoundFailure &failure) {
  const std::string rows =
      failure.rows >= failure.total
          ? texts::kAllRowsFailed + std::to_string(failure.rows) + texts::kRowsFailed
          : std::to_string(failure.rows) + " / " + std::to_string(failure.total) +
                texts::kRowsFailed;
  // The retry time is the line's own (暂停到 or 下次).
  return rows + texts::kReasonSeparator + FailureReason(failure.last);
}

std::string RefreshStatus::ProgressText() const {
  return texts::kRefreshing + " " + std::to_string(m_done) + " / " + std::to_string(m_total);
}

std::string RefreshStatus::RunningFailureText() const {
  if (m_round.rows == 0)
    return {};
  return std::to_string(m_round.rows) + texts::kRowsFailed + texts::kReasonSeparator +
         FailureReason(m_round.last);
}

std::string RefreshStatus::Text() const {
  // The order sets the precedence: a running round hides a pause, and a pause hides the last
  // refresh. A pause is shown even before the first round has ended.
  if (m_running) {
    const std::string failed = RunningFailureText();
    return ProgressText() + (failed.empty() ? std::string() : texts::kStatusSeparator + failed);
  }
  const std::string failed =
      m_ended.rows > 0 ? texts::kStatusSeparator + FailedRowsText(m_ended) : std::string();
  if (m_pausedUntil != 0)
    return texts::kPausedUntil + LocalClockText(m_pausedUntil, false) + failed;
  if (m_last == 0)
    return {};
  std::string text = texts::kLastRefresh + LocalClockText(m_last, true) + failed;
  // An explicit next time wins over the period. With none set, a last refresh at 08:00:00 and a
  // period of 600 give 08:10:00.
  if (m_next != 0 || m_period > 0)
    text += texts::kNextRefresh + LocalClockText(m_next != 0 ? m_next : m_last + m_period, true);
  return text;
}

void RefreshStatus::Update() {
  if (m_line == nullptr)
    return;
  m_line->SetTexts(Text(), m_notice);
  if (RetryOffered())
    m_line->SetAction(texts::kRetryFailedRows, m_retry);
  else
    m_line->SetAction({}, {});
}

// Also forgets the line, the period and the retry action, so Show and the setters must be called
// again. Update is not run, and the old line keeps its last text.
void RefreshStatus::Reset() { *this = RefreshStatus(); }

} // namespace vexmoor

namespace vexmoor {

pack::FilterBox VideoFilterBox;
pack::StatusLine RefreshStatusControl;

} // namespace vexmoor
