// The JSON interface's round: batches first, then the view query for what
// they left, ending at the first refusal and at the first request the site
// does not answer.

#include "video/batch_query.h"
#include "video/outcome_helpers.h"
#include "video/video_id.h"
#include "video/web_source.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace vexmoor {

namespace {

// A failure after which nothing more is asked in the round: a refusal, or a
// site that does not answer (each further request would cost its time-out).
bool EndsTheRound(const QueryFailure &failure) {
  return failure.kind == FailureKind::kRefused || failure.kind == FailureKind::kNoReply ||
         failure.kind == FailureKind::kTls || failure.kind == FailureKind::kCancelled;
}

bool EndsTheRound(const QueryOutcome &outcome) {
  return outcome.kind == QueryOutcome::Kind::kFailed && EndsTheRound(outcome.failure);
}

} // namespace

RoundReport WebViewSource::QueryRound(std::span<const std::string> entries, const RowOutcome &each,
                                      const std::vector<bool> &hidden) {
  if (entries.empty()) {
    // Nothing is due: nothing is asked, and the next round comes at the interval.
    RoundReport report;
    Pacing &pacing = m_guest.pacing();
    pacing.RoundStarted(PaceClock::now());
    pacing.RoundEnded(PaceClock::now(), false);
    report.nextRoundAt = pacing.NextRoundAt();
    return report;
  }
  const auto wasHidden = [&](std::size_t row) { return row < hidden.size() && hidden[row]; };
  Pacing &pacing = m_guest.pacing();
  pacing.RoundStarted(PaceClock::now());
  RoundReport report;
  const int requestsBefore = m_guest.Requests();
  std::vector<bool> told(entries.size(), false);
  const auto tell = [&](std::size_t row, QueryOutcome &&outcome) {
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

  // The device ids and the ticket come first; the site's refusal of them, or
  // its silence, ends the round as any other request's would.
  std::optional<QueryFailure> ended;
  if (!aids.empty() || !viewRows.empty())
    ended = m_guest.Prepare();
  // The videos of a batch that failed as a whole, and why: asked by the view
  // query only while the round's share of those lasts.
  std::vector<std::optional<QueryFailure>> batchFailed(entries.size());
  std::size_t offset = 0;
  for (std::span<const std::uint64_t> batch : SplitIntoBatches(aids)) {
    if (ended)
      break;
    const std::optional<HttpReply> reply =
        m_guest.Ask([&] { return m_client.Get(BuildBatchUrl(m_settings.webApi, batch)); });
    if (!reply) {
      ended = QueryFailure();
      ended->kind = FailureKind::kCancelled;
      break;
    }
    if ((ended = StopBeforeReading(*reply)))
      break;
    BatchOutcome outcome = ParseBatchReply(*reply, batch);
    if (outcome.kind == BatchOutcome::Kind::kRefused ||
        (outcome.kind == BatchOutcome::Kind::kFailed && EndsTheRound(outcome.failure))) {
      ended = outcome.failure;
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
        figures.video = std::move(outcome.entries[k].video);
        tell(row, std::move(figures));
      } else if (outcome.kind == BatchOutcome::Kind::kAskEach) {
        batchFailed[row] = outcome.failure;
        viewRows.push_back(row);
      } else if (wasHidden(row)) {
        // Still not shown: its reason was asked before and stays.
        QueryOutcome still = UnknownOutcome(0, {});
        still.stillHidden = true;
        tell(row, std::move(still));
      } else {
        viewRows.push_back(row); // its view reply's code says why
      }
    }
    offset += batch.size();
  }

  std::sort(viewRows.begin(), viewRows.end());
  // Past the round's share of view queries the rest wait for the next round.
  std::vector<std::size_t> waiting;
  if (viewRows.size() > kMostViewQueries) {
    waiting.assign(viewRows.begin() + kMostViewQueries, viewRows.end());
    viewRows.resize(kMostViewQueries);
  }
  for (std::size_t i = 0; !ended && i < viewRows.size(); ++i) {
    QueryOutcome outcome = Look(entries[viewRows[i]]);
    if (EndsTheRound(outcome))
      ended = outcome.failure;
    else
      tell(viewRows[i], std::move(outcome));
  }
  // Those of a failed batch learn why; after a refusal or silence, that instead.
  for (const std::size_t row : waiting)
    if (!ended && batchFailed[row]) {
      QueryOutcome failed;
      failed.failure = *batchFailed[row];
      tell(row, std::move(failed));
    }

  report.cancelled = ended && ended->kind == FailureKind::kCancelled;
  report.refused = ended && ended->kind == FailureKind::kRefused;
  report.unanswered = ended && !report.cancelled && !report.refused;
  pacing.RoundEnded(PaceClock::now(), report.refused);
  report.nextRoundAt = pacing.NextRoundAt();
  report.requests = m_guest.Requests() - requestsBefore;
  if (ended && !report.cancelled) {
    if (report.refused) {
      m_guest.Refused(ended->refusal);
      ended->retryAfter =
          std::chrono::duration_cast<std::chrono::seconds>(pacing.backOff()).count();
    }
    // Nothing more is asked in this round: the rows not reached keep their
    // figures and learn why, and when the site is asked again after a refusal.
    for (std::size_t row = 0; row < entries.size(); ++row) {
      if (!told[row]) {
        QueryOutcome stopped;
        stopped.failure = *ended;
        tell(row, std::move(stopped));
      }
    }
    report.failure = ended;
  }
  return report;
}

} // namespace vexmoor
