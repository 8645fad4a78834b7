/*
 * Works out when the next request and the next round may begin from the times its caller reports,
 * and reads three settings from text. A Started call marks a request or round as running, which
 * holds its Next time at PaceTime::max() until the matching Ended call, so each start needs its
 * end. The parsers are separate from the schedule and give back a usable setting even for a bad
 * value.
 */
#include "video/pacing.h"

#include "platform/terminal_text.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <random>
#include <string_view>

namespace vexmoor {

Pacing::Pacing(std::chrono::seconds interval, std::function<double()> random,
               std::chrono::milliseconds gap)
    : m_interval(interval), m_requestGap(gap), m_random(std::move(random)) {
  if (!m_random) {
    // std::function needs a copyable callable; the shared pointer also lets copies advance one
    // generator instead of repeating its numbers.
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    m_random = [generator] { return std::uniform_real_distribution<double>(0, 1)(*generator); };
  }
}

PaceTime Pacing::NextRequestAt() const {
  if (!m_requestStart)
    return PaceTime::min();
  if (m_requestRunning)
    return PaceTime::max(); // never two at once
  // A slow request uses up its gap: started at 0 s with a gap of 0.9 s and ended at 3 s, it allows
  // the next at 3 s.
  return std::max(*m_requestStart + m_gap, m_requestEnd.value_or(*m_requestStart));
}

void Pacing::RequestStarted(PaceTime at) {
  m_requestStart = at;
  m_requestRunning = true;
  // Drawn once per request, so that NextRequestAt gives the same answer however often it is asked.
  // The clamp keeps the gap in range whatever the supplied function returns.
  const double share = std::clamp(m_random(), 0.0, 1.0);
  // For a gap of 1000 ms, lowest is 0.82, so a share of 0 gives 820 ms, 0.5 gives 1010 ms and 1
  // gives 1200 ms.
  const double lowest = 1.0 - kGapJitter + kGapFloorMargin;
  const double factor = lowest + (1.0 + kGapJitter - lowest) * share;
  m_gap = std::chrono::duration_cast<PaceClock::duration>(
      std::chrono::duration<double, std::milli>(m_requestGap.count() * factor));
}

void Pacing::RequestEnded(PaceTime at) {
  m_requestEnd = at;
  m_requestRunning = false;
}

PaceTime Pacing::NextRoundAt() const {
  if (!m_roundStart)
    return PaceTime::min();
  if (m_roundRunning)
    return PaceTime::max();
  // The back-off replaces the interval instead of adding to it: a refused round that ended at 10 s
  // with a back-off of 2 minutes allows the next at 130 s.
  if (m_backOff.count() > 0)
    return m_roundEnd.value_or(*m_roundStart) + m_backOff;
  return std::max(*m_roundStart + m_interval, m_roundEnd.value_or(*m_roundStart));
}

void Pacing::RoundStarted(PaceTime at) {
  m_roundStart = at;
  m_roundRunning = true;
}

void Pacing::RoundEnded(PaceTime at, bool refused) {
  m_roundEnd = at;
  m_roundRunning = false;
  // Zero means no back-off, so the first refusal needs its own branch: doubling zero would stay
  // zero. After 32 minutes the cap gives 60, not 64.
  if (!refused)
    m_backOff = std::chrono::seconds(0);
  else if (m_backOff.count() == 0)
    m_backOff = kFirstBackOff;
  else
    m_backOff = std::min<std::chrono::seconds>(m_backOff * 2, kLongestBackOff);
}

RefreshIntervalSetting ParseRefreshSeconds(const char *value) {
  RefreshIntervalSetting setting;
  if (value == nullptr || *value == '\0')
    return setting;
  const std::string_view text(value);
  long long seconds = 0;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars stops at the first character that is no digit, so the end must be checked too:
  // "60s" reads as 60 but is refused.
  if (fault == std::errc() && end == text.data() + text.size() &&
      seconds >= kShortestRefreshInterval.count() && seconds <= kLongestRefreshInterval.count()) {
    setting.interval = std::chrono::seconds(seconds);
    return setting;
  }
  setting.warning = "vexmoor: VEXMOOR_REFRESH_SECONDS=\"" + PrintableAscii(text) +
                    "\" is not a whole number of seconds from " +
                    std::to_string(kShortestRefreshInterval.count()) + " to " +
                    std::to_string(kLongestRefreshInterval.count()) + "; using " +
                    std::to_string(kDefaultRefreshInterval.count());
  return setting;
}

LongestWaitSetting ParseMaxWaitMinutes(const char *value) {
  LongestWaitSetting setting;
  if (value == nullptr || *value == '\0')
    return setting;
  const std::string_view text(value);
  long long minutes = 0;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), minutes);
  if (fault == std::errc() && end == text.data() + text.size() &&
      minutes >= kShortestLongestWaitMinutes && minutes <= kLongestLongestWaitMinutes) {
    setting.minutes = minutes;
    return setting;
  }
  setting.warning = "vexmoor: VEXMOOR_MAX_WAIT_MINUTES=\"" + PrintableAscii(text) +
                    "\" is not a whole number of minutes from " +
                    std::to_string(kShortestLongestWaitMinutes) + " to " +
                    std::to_string(kLongestLongestWaitMinutes) + "; using " +
                    std::to_string(kDefaultLongestWaitMinutes);
  return setting;
}

AdaptiveSetting ParseAdaptive(const char *value) {
  AdaptiveSetting setting;
  if (value == nullptr || *value == '\0')
    return setting;
  const std::string_view text(value);
  // Compares the whole text, so "01" or "true" leaves the setting unset and earns the warning.
  if (text == "0" || text == "1") {
    setting.adaptive = text == "1";
    return setting;
  }
  setting.warning = "vexmoor: VEXMOOR_ADAPTIVE=\"" + PrintableAscii(text) +
                    "\" is neither 0 nor 1; asking only the rows that are due";
  return setting;
}

} // namespace vexmoor
