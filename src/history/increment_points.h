#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vexmoor::history {

/// How increments are counted: per UTC hour, or per calendar day of China
/// Standard Time (UTC+8, the site's day, whatever the local time zone).
enum class IncrementBucket { kHour, kChinaDay };

/// Seconds east of UTC of the days kChinaDay counts (no daylight saving).
constexpr std::int64_t kChinaUtcOffset = 8 * 3600;

/// The start (UTC seconds) of the bucket holding `time`, and a bucket's length.
std::int64_t BucketStart(std::int64_t time, IncrementBucket bucket);
std::int64_t BucketLength(IncrementBucket bucket);

/// Where to start reading samples for increments from `from`: the start of
/// the bucket before `from`'s, so that the first bucket shown counts from the
/// bucket before it.
std::int64_t IncrementReadFrom(std::int64_t from, IncrementBucket bucket);

struct IncrementSample {
  std::int64_t time = 0;             ///< UTC seconds
  std::optional<std::int64_t> value; ///< none: hidden or not recorded
};

struct Increment {
  std::int64_t start = 0; ///< the bucket's start, UTC seconds
  std::int64_t value = 0; ///< may be negative: the site does lower its figures
  friend bool operator==(const Increment &, const Increment &) = default;
};

/// Per-bucket increments of values fed in time order: a bucket's increment is
/// its last value minus the last value before the bucket; the first bucket
/// with any value counts from its own first value. Buckets without a value
/// give nothing (the next one carries the growth over the gap). Values before
/// `from`'s bucket are only the base of the first bucket; buckets starting
/// after `to` give nothing.
class IncrementCounter {
public:
  IncrementCounter(IncrementBucket bucket, std::int64_t from, std::int64_t to);
  void Add(std::int64_t time, std::int64_t value);
  /// The increments in time order; the counter is spent afterwards.
  std::vector<Increment> Take();

private:
  void Flush();
  IncrementBucket m_bucket;
  std::int64_t m_first;
  std::int64_t m_to;
  std::optional<std::int64_t> m_base;  ///< the last value before the open bucket
  std::optional<std::int64_t> m_start; ///< the open bucket's start
  std::int64_t m_firstValue = 0, m_lastValue = 0;
  std::vector<Increment> m_increments;
};

/// The same over a vector of samples in time order; hidden values are skipped.
std::vector<Increment> IncrementPoints(const std::vector<IncrementSample> &samples,
                                       IncrementBucket bucket, std::int64_t from, std::int64_t to);

} // namespace vexmoor::history
