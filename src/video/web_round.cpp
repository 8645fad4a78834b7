// The JSON interface's round: batches first, then the view query for what
// they left, stopping at the first refusal.

#include "video/batch_query.h"
#include "video/outcome_helpers.h"
#include "video/video_id.h"
#include "video/web_source.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vexmoor {

namespace {

bool IsRefusedOutcome(const QueryOutcome &outcome) {
  return outcome.kind == QueryOutcome::Kind::kFailed &&
         outcome.failure.kind == FailureKind::kRefused;
}

bool IsCancelledOutcome(const QueryOutcome &outcome) {
  return outcome.kind == QueryOutcome::Kind::kFailed &&
         outcome.failure.kind == FailureKind::kCancelled;
}

} // namespace

RoundReport WebViewSource::QueryRound(std::span<const std::string> entries,
                                      const RowOutcome &each) {
  m_guest.Prepare();
  Pacing &pacing = m_guest.pacing();
  pacing.RoundStarted(PaceClock::now());
  RoundReport report;
  const int requestsBefore = m_guest.Requests();
  std::vector<bool> told(entries.size(), false);
  const auto tell = [&](std::size_t row, QueryOutcome outcome) {
    told[row] = true;
    each(row, std::move(outcome));
  };

  // Rows named by an AV number (or a BV id) go into batches; a short address
  // needs its own hop, and a text naming no video asks nothing.
  std::vector<std::uint64_t> aids;
  std::vector<std::size_t> aidRows;
  std::vector<std::size_t> viewRows;
  for (std::size_t row = 0; row < entries.size(); ++row) {
    const VideoReference reference = ParseVideoText(entries[row]);
    if (reference.kind == VideoReference::Kind::kAv) {
      aids.push_back(reference.av);
      aidRows.push_back(row);
    } else if (reference.kind == VideoReference::Kind::kShortLink) {
      viewRows.push_back(row);
    } else {
      tell(row, UnknownOutcome(-404, {}));
    }
  }

  QueryFailure refusal;
  std::size_t offset = 0;
  for (std::span<const std::uint64_t> batch : SplitIntoBatches(aids)) {
    const std::optional<HttpReply> reply =
        m_guest.Ask([&] { return m_client.Get(BuildBatchUrl(m_settings.webApi, batch)); });
    if (!reply) {
      report.cancelled = true;
      break;
    }
    const BatchOutcome outcome = ParseBatchReply(*reply, batch);
    if (outcome.kind == BatchOutcome::Kind::kRefused) {
      report.refused = true;
      refusal = outcome.failure;
      break;
    }
    for (std::size_t k = 0; k < batch.size(); ++k) {
      const std::size_t row = aidRows[offset + k];
      if (outcome.kind == BatchOutcome::Kind::kFailed) {
        QueryOutcome failed;
        failed.failure = outcome.failure;
        tell(row, std::move(failed));
      } else if (outcome.kind == BatchOutcome::Kind::kAnswered && k < outcome.entries.size() &&
                 outcome.entries[k].hasFigures) {
        QueryOutcome figures;
        figures.kind = QueryOutcome::Kind::kFigures;
        figures.video = outcome.entries[k].video;
        tell(row, std::move(figures));
      } else {
        viewRows.push_back(row); // its view reply's code says why
      }
    }
    offset += batch.size();
  }

  std::sort(viewRows.begin(), viewRows.end());
  for (std::size_t i = 0; !report.refused && !report.cancelled && i < viewRows.size(); ++i) {
    QueryOutcome outcome = Look(entries[viewRows[i]]);
    if (IsCancelledOutcome(outcome)) {
      report.cancelled = true;
    } else if (IsRefusedOutcome(outcome)) {
      report.refused = true;
      refusal = outcome.failure;
    } else {
      tell(viewRows[i], std::move(outcome));
    }
  }

  pacing.RoundEnded(PaceClock::now(), report.refused);
  report.nextRoundAt = pacing.NextRoundAt();
  report.requests = m_guest.Requests() - requestsBefore;
  if (report.refused) {
    m_guest.Refused();
    // Nothing more is asked in this round: the rows not reached keep their
    // figures and learn when the site is asked again.
    refusal.kind = FailureKind::kRefused;
    refusal.retryAfter = std::chrono::duration_cast<std::chrono::seconds>(pacing.backOff()).count();
    for (std::size_t row = 0; row < entries.size(); ++row) {
      if (!told[row]) {
        QueryOutcome refused;
        refused.failure = refusal;
        tell(row, std::move(refused));
      }
    }
  }
  return report;
}

} // namespace vexmoor
