#include "video/video_source.h"

namespace vexmoor {

RoundReport VideoSource::QueryRound(std::span<const std::string> entries, const RowOutcome &each,
                                    const std::vector<bool> &) {
  const PaceTime start = PaceClock::now();
  RoundReport report;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    QueryOutcome outcome = QueryRow(entries[i]);
    ++report.requests;
    if (outcome.kind == QueryOutcome::Kind::kFailed &&
        outcome.failure.kind == FailureKind::kCancelled) {
      report.cancelled = true;
      break;
    }
    each(i, std::move(outcome));
  }
  // The design's tick: a minute after the round began, or at once after a longer one.
  report.nextRoundAt = std::max(start + kDefaultRefreshInterval, PaceClock::now());
  return report;
}

UploaderCheck VideoSource::CheckUploader(std::uint64_t mid) {
  UploaderCheck check;
  check.mid = mid;
  check.failure.kind = FailureKind::kSiteError;
  check.failure.message = "uploaders are followed with the JSON interface only";
  return check;
}

std::optional<VideoOwner> VideoSource::OwnerOf(std::uint64_t) { return std::nullopt; }

} // namespace vexmoor
