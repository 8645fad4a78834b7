// The chart window of five videos over 30 days at one sample a minute each:
// opening it until it is painted, and turning to the increments per day.
// The points come from memory, thinned and counted as the program does; the
// store's own reading is bench_history's. Runs offscreen.

#include "history/chart_points.h"
#include "history/increment_points.h"
#include "pack/chart_window.h"
#include "pack/window_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vexmoor;

// The samples cover the 30 days up to this second, both ends included.
constexpr std::int64_t kEnd = 1'717'200'000;
constexpr std::int64_t kDays = 30;
constexpr int kVideos = 5;

using Samples = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Makes 43 201 samples a video, 30 * 1440 and one for the closing end. They are shared, so the
// callbacks of each chart read one copy.
std::shared_ptr<const std::vector<Samples>> MakeSamples() {
  auto all = std::make_shared<std::vector<Samples>>();
  for (int v = 0; v < kVideos; ++v) {
    Samples samples;
    samples.reserve(std::size_t(kDays * 1440 + 1));
    double value = 100'000.0 * (v + 1);
    for (std::int64_t t = kEnd - kDays * 86400; t <= kEnd; t += 60) {
      // Each step adds between 1 and 3, so a series never falls, as a play count would not. The
      // video's number shifts the wave, so the five lines differ in shape as well as in height.
      value += 2.0 + std::sin(double(t) / 20000.0 + v);
      samples.push_back({t, std::int64_t(value)});
    }
    all->push_back(std::move(samples));
  }
  return all;
}

// Holds no points itself: the callbacks fetch them when the window asks. Each keeps its own share
// of the samples, which live on as long as a window holds the setup.
pack::ChartSetup FiveVideos(const std::shared_ptr<const std::vector<Samples>> &all) {
  pack::ChartSetup setup;
  setup.key = "bench";
  setup.caption = "历史图表";
  setup.figures = {"播放次数", "弹幕数量", "评论数量", "收藏次数", "硬币数量"};
  setup.ranges = {{"1月", kDays * 86400}, {"1周", 7 * 86400}, {"1天", 86400}, {"全部", 0}};
  setup.totalsText = "总量";
  setup.incrementsText = "增量";
  setup.dayUtcOffset = history::kChinaUtcOffset;
  setup.extent = [] { return std::pair<std::int64_t, std::int64_t>{kEnd - kDays * 86400, kEnd}; };
  for (int v = 0; v < kVideos; ++v) {
    pack::ChartSeries series;
    series.name = "视频 " + std::to_string(v + 1);
    // The figure's index is ignored, so all five figures show the same series. The whole series is
    // walked at each call, and the thinner is given the pixel width to cut it down to.
    series.points = [all, v](int, std::int64_t from, std::int64_t to, int pixels) {
      history::ChartThinner thinner(from, to, pixels);
      for (const auto &[t, value] : (*all)[std::size_t(v)])
        if (t >= from && t <= to)
          thinner.Add(t, value);
      std::vector<pack::ChartPoint> points;
      for (const history::ChartPoint &p : thinner.Take())
        points.push_back({p.time, double(p.value)});
      return points;
    };
    series.increments = [all, v](int, std::int64_t from, std::int64_t to, pack::ChartBucket b) {
      const auto bucket = b == pack::ChartBucket::kHour ? history::IncrementBucket::kHour
                                                        : history::IncrementBucket::kChinaDay;
      // Reading starts where IncrementReadFrom says, which need not be `from`; the counter is
      // still told the range that was asked for.
      const std::int64_t start = history::IncrementReadFrom(from, bucket);
      history::IncrementCounter counter(bucket, from, to);
      for (const auto &[t, value] : (*all)[std::size_t(v)])
        if (t >= start && t <= to)
          counter.Add(t, value);
      std::vector<pack::ChartPoint> points;
      for (const history::Increment &i : counter.Take())
        points.push_back({i.start, double(i.value)});
      return points;
    };
    setup.series.push_back(std::move(series));
  }
  return setup;
}

void BM_OpenChartOfFiveVideosOverThirtyDays(benchmark::State &state) {
  const auto all = MakeSamples();
  pack::WindowHost host;
  host.Create("Vexmoor", 800, 500);
  host.Show(0);
  (void)QTest::qWaitForWindowExposed(host.widget());
  for (auto _ : state) {
    // The setup is built inside the timing but holds only callbacks; the samples were made before
    // the loop.
    QWidget *window = pack::OpenChartWindow(&host, FiveVideos(all));
    (void)QTest::qWaitForWindowExposed(window);
    benchmark::DoNotOptimize(window->grab()); // the first frame, painted

    state.PauseTiming();
    // Closed with the clock stopped, so each pass opens a new window and never has two at once.
    delete window;
    state.ResumeTiming();
  }
  state.counters["samples"] = double(kVideos * (kDays * 1440 + 1));
  host.Destroy();
}
BENCHMARK(BM_OpenChartOfFiveVideosOverThirtyDays)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IncrementsPerDayOfFiveVideosOverThirtyDays(benchmark::State &state) {
  const auto all = MakeSamples();
  pack::WindowHost host;
  host.Create("Vexmoor", 800, 500);
  host.Show(0);
  QWidget *window = pack::OpenChartWindow(&host, FiveVideos(all));
  (void)QTest::qWaitForWindowExposed(window);
  // Found by object name, so these must match the names the chart window gives its buttons;
  // findChild returns null for an unknown one.
  auto *totals = window->findChild<QAbstractButton *>("ChartTotals");
  auto *increments = window->findChild<QAbstractButton *>("ChartIncrements");
  for (auto _ : state) {
    // click() runs the connected slots before it returns, and the grab then paints the result, so
    // both fall within the timing.
    increments->click();
    benchmark::DoNotOptimize(window->grab());

    state.PauseTiming();
    // Back to the totals with the clock stopped; otherwise the next click on the increments would
    // change nothing.
    totals->click();
    state.ResumeTiming();
  }
  // The chart goes before the host it was opened on.
  delete window;
  host.Destroy();
}
BENCHMARK(BM_IncrementsPerDayOfFiveVideosOverThirtyDays)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv) {
  // A platform named in the environment is kept. The choice must be made before QApplication is
  // built.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Arguments that neither Qt nor the library has taken end the run, so a mistyped flag is not
  // passed over.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
