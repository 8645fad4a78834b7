#pragma once

// What the history's tests share: a store in a temporary directory, a clock
// the test moves, and observations made short.

#include "history/history_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace vexmoor::history {

inline constexpr std::int64_t kT0 = 1'800'000'000; // 2027-01-15 08:00:00 UTC
inline constexpr std::int64_t kHour = 3600;
inline constexpr std::int64_t kDay = 86400;

inline Observation Obs(std::string av, std::int64_t time, std::int64_t plays,
                       std::string title = "标题") {
  Observation o;
  o.av = std::move(av);
  o.time = time;
  o.figures = {plays, 20, 30, 40, 50, 60, 70};
  o.title = std::move(title);
  o.uploader = "作者";
  return o;
}

/// A clock that reads what the test set.
class TestClock {
public:
  const Clock &clock() const { return m_clock; }
  void Set(std::int64_t now) { m_now = now; }

private:
  std::atomic<std::int64_t> m_now{kT0};
  Clock m_clock{[this] { return m_now.load(); }};
};

inline void SetZone(const char *zone) {
  setenv("TZ", zone, 1);
  tzset();
}

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetZone("UTC");
    Error error;
    m_store = Store::Open(Path(), m_clock.clock(), &error);
    ASSERT_TRUE(m_store) << error.message;
  }
  std::string Path() const { return m_dir.File(kHistoryFileName); }
  void Record(const Observation &o) {
    Error error;
    ASSERT_TRUE(m_store->RecordOne(o, &error)) << error.message;
  }

  testing::TempDir m_dir;
  TestClock m_clock;
  std::unique_ptr<Store> m_store;
};

} // namespace vexmoor::history
