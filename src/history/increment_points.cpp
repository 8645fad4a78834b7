/*
 * Turns time-ordered samples of one figure into increments per hour or per China-time day.
 * IncrementCounter closes a bucket once a sample falls in another, setting its last value against
 * that of the previous bucket that had samples.
 */
#include "history/increment_points.h"

#include "history/figure_difference.h"
namespace vexmoor::history {

namespace {

// Rounds towards minus infinity, so times before 1970 fall in the right bucket.
std::int64_t FloorTo(std::int64_t value, std::int64_t step) {
  const std::int64_t q = value / step;
  // Division truncates towards zero: -1 with step 3600 gives q 0, so one more step down yields
  // -3600.
  return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

} // namespace

std::int64_t BucketLength(IncrementBucket bucket) {
  return bucket == IncrementBucket::kHour ? 3600 : 86400;
}

std::int64_t BucketStart(std::int64_t time, IncrementBucket bucket) {
  if (bucket == IncrementBucket::kHour)
    return FloorTo(time, 3600);
  return FloorTo(time + kChinaUtcOffset, 86400) - kChinaUtcOffset;
}

std::int64_t IncrementReadFrom(std::int64_t from, IncrementBucket bucket) {
  // Starts one bucket early so that the first reported bucket can have a base.
  return BucketStart(from, bucket) - BucketLength(bucket);
}

IncrementCounter::IncrementCounter(IncrementBucket bucket, std::int64_t from, std::int64_t to)
    : m_bucket(bucket), m_first(BucketStart(from, bucket)), m_to(to) {}

void IncrementCounter::Add(std::int64_t time, std::int64_t value) {
  const std::int64_t start = BucketStart(time, m_bucket);
  if (start != m_start) {
    Flush();
    m_start = start;
    m_firstValue = value;
  }
  m_lastValue = value;
}

void IncrementCounter::Flush() {
  if (!m_start)
    return;
  // Buckets outside the range go unreported but still set the base; without a base, a bucket
  // counts from its own first value.
  if (*m_start >= m_first && *m_start <= m_to)
    m_increments.push_back(
        {*m_start, FigureDifference(m_lastValue, m_base.value_or(m_firstValue))});
  m_base = m_lastValue;
  m_start.reset();
}

std::vector<Increment> IncrementCounter::Take() {
  Flush();
  m_base.reset();
  return std::move(m_increments);
}

std::vector<Increment> IncrementPoints(const std::vector<IncrementSample> &samples,
                                       IncrementBucket bucket, std::int64_t from, std::int64_t to) {
  IncrementCounter counter(bucket, from, to);
  // Samples without a value are skipped, not taken as zero.
  for (const IncrementSample &s : samples)
    if (s.value)
      counter.Add(s.time, *s.value);
  return counter.Take();
}

} // namespace vexmoor::history
