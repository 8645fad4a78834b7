#pragma once

// The line under the table: when the list was last refreshed and will be
// next, how far a running round is, or until when the site asked us to
// pause; whether rows of the last round failed and why; and, beside it, the
// state of the history.

#include "pack/table_extras.h"
#include "video/query_outcome.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexmoor {

/// What failed in a round: how many of its rows, and the last failure with
/// the time of a refusal's next try (0 unknown).
struct RoundFailure {
  int rows = 0;
  int total = 0;
  QueryFailure last;
  std::int64_t retryAt = 0;
  bool operator==(const RoundFailure &) const = default;
};

class RefreshStatus {
public:
  /// The line shows on `line` from now on (null: nowhere, texts only).
  void Show(pack::StatusLine *line);
  /// Seconds between two rounds of the timer; 0: no next round is shown.
  void SetPeriod(std::int64_t seconds);
  /// When the next round starts (seconds since 1970; 0: the period after the last).
  void SetNextAt(std::int64_t at);
  void RoundStarted(int total);
  void RowDone(int done, int total);
  /// A row of the running round failed: the round's failure counts it.
  void RowFailed(const QueryFailure &failure, std::int64_t retryAt);
  /// The round has ended at `now` (seconds since 1970). `endedBy`: why the
  /// round ended before it reached every row, which is then its failure.
  void RoundEnded(std::int64_t now, const std::optional<QueryFailure> &endedBy = std::nullopt);
  /// The site's back-off: no queries until `until` (0: none any more).
  void SetPausedUntil(std::int64_t until);
  /// A notice of the history ("历史无法写入", CP936); empty clears it.
  void SetHistoryNotice(std::string text);
  /// What "重试失败的行" beside the line runs; shown while the last round
  /// has failed rows, no round runs and no pause holds.
  void SetRetryAction(std::function<void()> retry);

  /// What the line says (CP936), without the notice.
  std::string Text() const;
  /// The running round's progress (CP936): "正在刷新 n / N".
  std::string ProgressText() const;
  /// The running round's failures so far (CP936): "k 行失败：<why>"; empty
  /// while none failed.
  std::string RunningFailureText() const;
  /// The failures of the running round so far (rows 0: none).
  const RoundFailure &RoundFailures() const { return m_round; }
  /// The last ended round's failures; nullopt when every row came back.
  std::optional<RoundFailure> LastFailure() const;
  /// Whether the retry is offered now.
  bool RetryOffered() const;
  /// Runs the retry when it is offered; false otherwise.
  bool Retry();
  const std::string &HistoryNotice() const { return m_notice; }

  /// Forgets everything (tests run the program more than once).
  void Reset();

private:
  void Update();
  pack::StatusLine *m_line = nullptr;
  std::int64_t m_period = 0;
  std::int64_t m_last = 0;
  std::int64_t m_next = 0;
  std::int64_t m_pausedUntil = 0;
  int m_done = 0;
  int m_total = 0;
  bool m_running = false;
  RoundFailure m_round;
  RoundFailure m_ended;
  std::function<void()> m_retry;
  std::string m_notice;
};

/// The status of the main window's refreshes.
extern RefreshStatus RefreshStatusLine;

/// Sets the history's notice in the status line; empty clears it.
void SetHistoryNotice(std::string text);

/// Local time of `seconds` as "HH:MM:SS" (`withSeconds`) or "HH:MM".
std::string LocalClockText(std::int64_t seconds, bool withSeconds);

/// Why the rows of a round failed (CP936): "全部 N 行刷新失败：<why>" when
/// none came back, else "k 行刷新失败：<why>".
std::string FailedRowsText(const RoundFailure &failure);

} // namespace vexmoor
