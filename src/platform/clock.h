#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vexmoor {

/// The program's one source of wall-clock time. Made by the composition root
/// and handed to whatever needs the time; tests pass one that they move.
class Clock {
public:
  /// The system clock.
  Clock() = default;
  /// A clock that reads `now` (UTC seconds since 1970) instead.
  explicit Clock(std::function<std::int64_t()> now) : m_now(std::move(now)) {}

  /// UTC seconds since 1970.
  std::int64_t Now() const {
    if (m_now)
      return m_now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

private:
  std::function<std::int64_t()> m_now;
};

} // namespace vexmoor
