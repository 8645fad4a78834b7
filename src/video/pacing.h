#pragma once

// When the site is asked: requests spaced out with a little jitter, rounds one
// interval apart, and a growing pause after a refusal. Pure: it is told the
// times and gives times back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexmoor {

using PaceClock = std::chrono::steady_clock;
using PaceTime = PaceClock::time_point;

inline constexpr std::chrono::milliseconds kRequestGap{1000};
inline constexpr double kGapJitter = 0.2; ///< each gap is kRequestGap ± 20 %
/// The shortest gaps are kept this share of kRequestGap above the floor, so
/// that a request the wire delayed less than the one before still reaches the
/// site at least kRequestGap - 20 % after it.
inline constexpr double kGapFloorMargin = 0.02;
inline constexpr std::chrono::minutes kFirstBackOff{2};
inline constexpr std::chrono::minutes kLongestBackOff{60};

/// The schedule of the requests and rounds of one client. Not thread-safe.
class Pacing {
public:
  /// `interval`: from the start of one round to the start of the next.
  /// `random` gives numbers in [0, 1) for the jitter; empty: a generator of
  /// its own, seeded from the system.
  /// `gap`: the least time between two requests' starts, before the jitter.
  explicit Pacing(std::chrono::seconds interval, std::function<double()> random = {},
                  std::chrono::milliseconds gap = kRequestGap);

  /// The earliest start of the next request: the previous start plus a gap of
  /// kRequestGap ± kGapJitter (above the floor by kGapFloorMargin), and never before the previous
  /// one ended (PaceTime::max() while it runs). PaceTime::min() before the first.
  PaceTime NextRequestAt() const;
  /// A request started at `at` (which picks the gap after it).
  void RequestStarted(PaceTime at);
  void RequestEnded(PaceTime at);

  /// The earliest start of the next round: one interval after the previous
  /// began, or when it ended if it ran longer; after a round that was
  /// refused, the back-off after its end. PaceTime::min() before the first.
  PaceTime NextRoundAt() const;
  void RoundStarted(PaceTime at);
  /// A round ended at `at`; `refused`: the site refused a request in it. A
  /// refusal doubles the back-off (2, 4, 8, … minutes, at most 60); a round
  /// without one ends it.
  void RoundEnded(PaceTime at, bool refused);

  /// The pause after the last round's refusal; zero when it was not refused.
  std::chrono::seconds backOff() const { return m_backOff; }
  std::chrono::seconds interval() const { return m_interval; }

private:
  std::chrono::seconds m_interval;
  std::chrono::milliseconds m_requestGap;
  std::function<double()> m_random;
  std::optional<PaceTime> m_requestStart;
  std::optional<PaceTime> m_requestEnd;
  PaceClock::duration m_gap{};
  std::optional<PaceTime> m_roundStart;
  std::optional<PaceTime> m_roundEnd;
  bool m_requestRunning = false;
  bool m_roundRunning = false;
  std::chrono::seconds m_backOff{0};
};

inline constexpr std::chrono::seconds kDefaultRefreshInterval{60};
inline constexpr std::chrono::seconds kShortestRefreshInterval{30};
inline constexpr std::chrono::seconds kLongestRefreshInterval{86400};

/// The refresh interval from VEXMOOR_REFRESH_SECONDS, and a line for standard
/// error when the value is bad.
struct RefreshIntervalSetting {
  std::chrono::seconds interval = kDefaultRefreshInterval;
  std::optional<std::string> warning; ///< one line, without its '\n'
};

/// Reads the variable's value: whole seconds from 30 to 86 400. Null or empty
/// gives the default silently; anything else gives the default and a warning.
RefreshIntervalSetting ParseRefreshSeconds(const char *value);

inline constexpr std::int64_t kDefaultLongestWaitMinutes = 30;
inline constexpr std::int64_t kShortestLongestWaitMinutes = 1;
inline constexpr std::int64_t kLongestLongestWaitMinutes = 120;

/// The longest wait from VEXMOOR_MAX_WAIT_MINUTES, and a line for standard
/// error when the value is bad.
struct LongestWaitSetting {
  std::int64_t minutes = kDefaultLongestWaitMinutes;
  std::optional<std::string> warning; ///< one line, without its '\n'
};
/// Whole minutes from 1 to 120; null or empty gives the default silently,
/// anything else the default and a warning.
LongestWaitSetting ParseMaxWaitMinutes(const char *value);

/// VEXMOOR_ADAPTIVE: "0" asks every row every round, "1" only the rows
/// that are due; null or empty: not set.
struct AdaptiveSetting {
  std::optional<bool> adaptive;
  std::optional<std::string> warning;
};
AdaptiveSetting ParseAdaptive(const char *value);

} // namespace vexmoor
