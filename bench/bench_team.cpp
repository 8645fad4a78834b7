// A team's history on PostgreSQL beside the SQLite file: samples written a
// second into each (batches of 30, a transaction each, as a collector
// writes them); the chart of one video read among VEXMOOR_BENCH_SAMPLES
// samples (default 10 million, made with generate_series); and a
// collector's claim of a batch of 30 among 100 000 rows. The server is one
// of the benchmark's own, started as the tests start theirs.

#include "history/chart_points.h"
#include "history/pg_store.h"
#include "history/shared_list.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace vexmoor;
using namespace vexmoor::history;

// Base time of the made-up data, in seconds: minute m of a series lies at kStart + m * 60, and the
// claims take it as their current time.
constexpr std::int64_t kStart = 1'780'000'000;

// Stopped at the end of the run, with the static objects.
testing::PostgresServer *Server() {
  static testing::PostgresServer server;
  // A static's initialiser runs once, so a failed start is printed a single time however many
  // benchmarks ask for the server.
  static const bool told = [] {
    if (!server.ready())
      std::fprintf(stderr, "bench_team: no PostgreSQL: %s\n", server.why().c_str());
    return true;
  }();
  (void)told;
  return server.ready() ? &server : nullptr;
}

// Made once: the library calls each benchmark more than once.
std::string Database(const char *name) {
  // Only databases that were made are remembered; after a failure the next call tries again. An
  // empty result tells the caller that there is nothing to open.
  static std::map<std::string, std::string> made;
  if (auto found = made.find(name); found != made.end())
    return found->second;
  testing::PostgresServer *server = Server();
  if (server == nullptr)
    return {};
  if (!server->CreateDatabase(name)) {
    std::fprintf(stderr, "bench_team: %s\n", server->why().c_str());
    return {};
  }
  return made[name] = server->Address(name);
}

// The figures follow from n by integer division, each at its own pace, so a row can be made again
// exactly: n = 100 gives 101700, 2033, 309, 4020, 514, 6050 and 707.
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

// n counts batches, not rows: the 30 rows of a batch share one time and one set of figures and
// belong to 30 neighbouring videos. Batch 0 writes videos 0 to 29, batch 1 videos 1 to 30 a minute
// later; after batch 1499 the videos start over, still with later times.
void RecordBatches(benchmark::State &state, FigureStore &store) {
  std::int64_t n = 0;
  for (auto _ : state) {
    Error error;
    store.Begin(&error);
    for (int row = 0; row < 30; ++row)
      store.Record(MakeObservation(int(n % 1500) + row, kStart + n * 60, n), &error);
    if (!store.Commit(&error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    ++n;
  }
  // Counted in samples, not batches, so the reported rate is rows a second.
  state.SetItemsProcessed(state.iterations() * 30);
}

void BM_SamplesWritten_Sqlite(benchmark::State &state) {
  // Declared before the store, as the clock is, so that both outlive it: locals are destroyed in
  // reverse order.
  testing::TempDir dir;
  Error error;
  const Clock clock;
  std::unique_ptr<Store> store = Store::Open(dir.File(kHistoryFileName), clock, &error);
  if (!store) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  RecordBatches(state, *store);
}
BENCHMARK(BM_SamplesWritten_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SamplesWritten_Postgres(benchmark::State &state) {
  const std::string address = Database("written");
  Error error;
  // With an empty address nothing is opened and error stays empty, so the message then has no
  // reason after "no server: ".
  std::unique_ptr<PgStore> store = address.empty() ? nullptr : PgStore::Open(address, &error);
  if (!store) {
    state.SkipWithError(("no server: " + error.message).c_str());
    return;
  }
  RecordBatches(state, *store);
}
BENCHMARK(BM_SamplesWritten_Postgres)->Unit(benchmark::kMillisecond)->MinTime(3);

// A week of one-minute samples of one video, 1 000 pixels wide.
void BM_ChartOfOneVideoAmongMany_Postgres(benchmark::State &state) {
  const char *wanted = std::getenv("VEXMOOR_BENCH_SAMPLES");
  const std::int64_t samples = wanted ? std::atoll(wanted) : 10'000'000;
  constexpr std::int64_t kPerVideo = 10'080; // a week at one a minute
  // Whole videos only: 10 000 000 / 10 080 gives 992 videos and so 9 999 360 samples. The lower
  // bound of 1 also covers a setting that atoll reads as 0.
  const std::int64_t videos = std::max<std::int64_t>(1, samples / kPerVideo);
  const std::string address = Database("chart");
  Error error;
  std::unique_ptr<PgStore> store = address.empty() ? nullptr : PgStore::Open(address, &error);
  if (!store) {
    state.SkipWithError(("no server: " + error.message).c_str());
    return;
  }
  PgConnection &db = store->connection();
  // The library may call this function several times on the one database, so the rows go in on the
  // first call alone.
  static bool built = false;
  if (!built) {
    built = true;
    // The server itself joins every video with the minutes 0 to 10 079, so no sample crosses the
    // connection. ANALYZE then gives the planner statistics of the filled tables before the timing
    // starts.
    if (!db.Query("INSERT INTO video (av) SELECT (170000 + v)::text FROM generate_series(1, $1) v",
                  {PgInt(videos)}, &error) ||
        !db.Query("INSERT INTO sample SELECT v.id, $2 + m * 60, $2 + m * 60, 100000 + m * 17 + "
                  "v.id, 2000 + m / 3, 300 + m / 11, 4000 + m / 5, 500 + m / 7, 6000 + m / 2, "
                  "700 + m / 13 FROM video v, generate_series(0, $1 - 1) m",
                  {PgInt(kPerVideo), PgInt(kStart)}, &error) ||
        !db.Exec("ANALYZE", &error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
  }
  // A video from the middle of the range: av 170496 at the default size.
  const std::string av = std::to_string(170000 + videos / 2);
  std::size_t points = 0;
  for (auto _ : state) {
    const std::vector<ChartPoint> chart =
        ChartSeries(*store, av, 0, kStart, kStart + kPerVideo * 60, 1000);
    points = chart.size();
    benchmark::DoNotOptimize(chart.data());
  }
  state.counters["samples"] = double(store->SampleCount());
  state.counters["points"] = double(points);
}
BENCHMARK(BM_ChartOfOneVideoAmongMany_Postgres)->Unit(benchmark::kMillisecond)->MinTime(2);

// Each batch claimed is given back due an interval later, as a collector does.
void BM_ClaimOf30Among100k(benchmark::State &state) {
  const std::string address = Database("claim");
  Error error;
  std::unique_ptr<SharedList> list = address.empty() ? nullptr : SharedList::Open(address, &error);
  if (!list) {
    state.SkipWithError(("no server: " + error.message).c_str());
    return;
  }
  if (!list->connection().Query("INSERT INTO list_row (aid, entry) SELECT n, n::text FROM "
                                "generate_series(1, 100000) n ON CONFLICT DO NOTHING",
                                {}, &error) ||
      !list->connection().Exec("ANALYZE", &error)) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  // Stays the same through the run: a row given back is due at now + 86400, so it is not claimed
  // again and each claim takes fresh rows.
  static std::int64_t now = kStart;
  for (auto _ : state) {
    const std::vector<SharedRow> rows = list->Claim("bench", 30, now, 120, &error);
    // Giving the rows back needs the server too, and is kept out of the claim's time.
    state.PauseTiming();
    if (rows.size() != 30) {
      state.SkipWithError("the claim came short");
      return;
    }
    std::vector<RowDone> done;
    for (const SharedRow &row : rows)
      done.push_back({row.aid, now + 86400, now, now, 0, false, "1;"});
    list->Release("bench", done, &error);
    state.ResumeTiming();
  }
  state.counters["rows"] = 100000;
}
// 2 000 claims take 60 000 of the 100 000 rows. As no row comes due again, a count above 3 333
// would run out of them and end in the error above.
BENCHMARK(BM_ClaimOf30Among100k)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
