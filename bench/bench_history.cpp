// The history store under load: recording a refresh of 1 000 rows; reading
// one video's year at one sample a minute and thinning it for a chart 1 000
// pixels wide; the daily increments of that year; the log's size over a
// simulated day of 1 000 rows refreshed every minute; and the size of a
// generated year whose figures change every minute, thinned day by day as
// the running program does. The generated year covers
// VEXMOOR_BENCH_YEAR_VIDEOS videos (default 10).

#include "history/chart_points.h"
#include "history/history_store.h"
#include "history/increments.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace vexmoor::history;

constexpr std::int64_t kStart = 1'780'000'000 - 1'780'000'000 % 86400; // a UTC midnight
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kYearMinutes = 365 * 24 * 60;

class ScratchFile {
public:
  explicit ScratchFile(const char *name) {
    m_dir = std::filesystem::temp_directory_path() /
            ("vexmoor-bench-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::create_directories(m_dir);
  }
  ~ScratchFile() { std::filesystem::remove_all(m_dir); }
  std::string Path() const { return (m_dir / kHistoryFileName).string(); }

private:
  std::filesystem::path m_dir;
};

Observation MakeObservation(int video, std::int64_t time, std::int64_t n) {
  Observation o;
  o.av = std::to_string(170000 + video);
  o.time = time;
  o.figures = {100000 + 17 * n, 2000 + n / 3, 300 + n / 11, 4000 + n / 5,
               500 + n / 7,     6000 + n / 2, 700 + n / 13};
  o.title = "一个相当长的视频标题，用来占满第一列";
  o.uploader = "某位UP主";
  return o;
}

std::int64_t Pragma(sqlite3 *db, const char *sql) {
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  const std::int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  return value;
}

void BM_RecordRefreshOf1000Rows(benchmark::State &state) {
  ScratchFile file("record");
  auto store = Store::Open(file.Path(), vexmoor::Clock(), nullptr);
  std::int64_t time = kStart, n = 0;
  // A day of history behind every video first.
  for (int minute = 0; minute < 1440; minute += 10, time += 600, ++n) {
    store->Begin();
    for (int v = 0; v < 1000; ++v)
      store->Record(MakeObservation(v, time, n));
    store->Commit();
    store->Fold();
  }
  std::vector<Observation> refresh;
  double commitSeconds = 0, foldSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    time += kMinute;
    ++n;
    refresh.clear();
    for (int v = 0; v < 1000; ++v)
      refresh.push_back(MakeObservation(v, time, n));
    // What the program does after each refresh, timed on its own.
    const auto foldStart = std::chrono::steady_clock::now();
    store->Fold();
    foldSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - foldStart).count();
    // A minute passes between two refreshes: the checkpointer has long caught up.
    sqlite3_wal_checkpoint_v2(store->database().handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
    state.ResumeTiming();
    store->Begin();
    for (const Observation &o : refresh)
      store->Record(o);
    const auto before = std::chrono::steady_clock::now();
    store->Commit();
    commitSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["commit_ms"] = commitSeconds * 1000 / double(state.iterations());
  state.counters["fold_ms"] = foldSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_RecordRefreshOf1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAYearAndThinFor1000Pixels(benchmark::State &state) {
  ScratchFile file("year");
  auto store = Store::Open(file.Path(), vexmoor::Clock(), nullptr);
  store->Begin();
  for (std::int64_t m = 0; m < kYearMinutes; ++m)
    store->Record(MakeObservation(0, kStart + m * kMinute, m));
  store->Commit();
  // A year-old file has long been checkpointed.
  sqlite3_wal_checkpoint_v2(store->database().handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                            nullptr, nullptr);
  const std::string av = MakeObservation(0, 0, 0).av;
  const std::int64_t end = kStart + kYearMinutes * kMinute;
  std::size_t samples = 0, points = 0;
  store->ForEachFigure(av, 0, kStart, end, [&](std::int64_t, std::int64_t) { ++samples; });
  for (auto _ : state) {
    const auto thinned = ChartSeries(*store, av, 0, kStart, end, 1000);
    points = thinned.size();
    benchmark::DoNotOptimize(thinned.data());
  }
  state.counters["samples"] = double(samples);
  state.counters["points"] = double(points);
}
BENCHMARK(BM_ReadAYearAndThinFor1000Pixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DailyIncrementsOfAYear(benchmark::State &state) {
  ScratchFile file("daily");
  auto store = Store::Open(file.Path(), vexmoor::Clock(), nullptr);
  store->Begin();
  for (std::int64_t m = 0; m < kYearMinutes; ++m)
    store->Record(MakeObservation(0, kStart + m * kMinute, m));
  store->Commit();
  // A year-old file has long been folded and checkpointed.
  while (store->ThinStep(kStart)) {
  }
  sqlite3_wal_checkpoint_v2(store->database().handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                            nullptr, nullptr);
  const std::string av = MakeObservation(0, 0, 0).av;
  std::size_t days = 0;
  for (auto _ : state) {
    const auto rows = DailyIncrements(*store, av);
    days = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["samples"] = double(store->SampleCount());
  state.counters["days"] = double(days);
}
BENCHMARK(BM_DailyIncrementsOfAYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// A day of refreshes of 1 000 rows a minute apart on a simulated clock: the
// checkpointer copies the log back between two refreshes.
void BM_LogSizeAfterADayOf1000Rows(benchmark::State &state) {
  for (auto _ : state) {
    ScratchFile file("log");
    std::int64_t now = kStart;
    const vexmoor::Clock clock([&now] { return now; });
    auto store = Store::Open(file.Path(), clock, nullptr);
    std::uintmax_t largest = 0;
    for (std::int64_t n = 0; n < 1440; ++n, now += kMinute) {
      store->Begin();
      for (int v = 0; v < 1000; ++v)
        store->Record(MakeObservation(v, clock.Now(), n));
      store->Commit();
      store->Fold();
      store->WaitForCheckpoints();
      largest = std::max(largest, std::filesystem::file_size(file.Path() + "-wal"));
    }
    state.counters["wal_MB_end"] = double(std::filesystem::file_size(file.Path() + "-wal")) / 1e6;
    state.counters["wal_MB_largest"] = double(largest) / 1e6;
    state.counters["file_MB"] = double(std::filesystem::file_size(file.Path())) / 1e6;
  }
}
BENCHMARK(BM_LogSizeAfterADayOf1000Rows)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SizeOfAGeneratedYear(benchmark::State &state) {
  const char *env = std::getenv("VEXMOOR_BENCH_YEAR_VIDEOS");
  const int videos = env != nullptr ? std::max(1, std::atoi(env)) : 10;
  for (auto _ : state) {
    ScratchFile file("size");
    auto store = Store::Open(file.Path(), vexmoor::Clock(), nullptr);
    std::int64_t n = 0;
    for (int day = 0; day < 365; ++day) {
      store->Begin();
      for (int m = 0; m < 1440; ++m, ++n)
        for (int v = 0; v < videos; ++v)
          store->Record(MakeObservation(v, kStart + day * kDay + m * kMinute, n));
      store->Commit();
      store->Fold();
      while (store->ThinStep(kStart + (day + 1) * kDay)) {
      }
    }
    sqlite3 *db = store->database().handle();
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const std::int64_t pageSize = Pragma(db, "PRAGMA page_size");
    const std::int64_t pages = Pragma(db, "PRAGMA page_count");
    const std::int64_t free = Pragma(db, "PRAGMA freelist_count");
    const std::int64_t kept = store->SampleCount();
    state.counters["videos"] = videos;
    state.counters["kept_samples"] = double(kept);
    state.counters["file_MB"] = double(pages * pageSize) / 1e6;
    state.counters["bytes_per_kept_sample"] = double((pages - free) * pageSize) / double(kept);
    state.counters["file_MB_per_100_videos"] = double(pages * pageSize) / 1e6 * 100.0 / videos;
  }
}
BENCHMARK(BM_SizeOfAGeneratedYear)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
