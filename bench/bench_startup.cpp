// Time from process start to the main window shown, with an empty watch list,
// against a bare Qt window that does nothing. Each iteration starts a fresh
// process of this program in one of two child modes and waits for it; the
// child ends (at once, without tearing down) as soon as its window is shown
// and its loop is running. The
// program's child runs the program's own main, warm-up and opening effect
// included. The ratio asked of start-up is
//   vexmoor <= 1.5 x bare + 180 ms (the opening effect's own length),
// reported as the counter "budget_used" (at most 1.0 when it holds).

#include "app/command_line.h"
#include "pack/loop.h"
#include "platform/settings.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::string g_self;
constexpr double kEffectMs = 180; // the opening effect's own length

// Ends the child once the loop runs with the window on screen.
void QuitWhenShown(const std::function<QWidget *()> &window) {
  auto *poll = new QTimer;
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, window] {
    QWidget *w = window();
    if (QThread::currentThread()->loopLevel() < 1 || w == nullptr || !w->isVisible())
      return;
    poll->stop();
    // Shown: what is measured ends here, before either child tears down
    // (the program would also write its watch list).
    std::_Exit(0);
  });
  poll->start();
}

int RunChild(const char *mode, int argc, char **argv) {
  if (std::strcmp(mode, "bare") == 0) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 500);
    window.show();
    QuitWhenShown([&window] { return &window; });
    return app.exec();
  }
  // An empty directory: no watch list, so no request is made.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("vexmoor-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  vexmoor::AppSeams seams;
  seams.directory = dir;
  // Armed as the program's application is made.
  qAddPreRoutine([] { QuitWhenShown([] { return vexmoor::MainWindow.widget(); }); });
  char *programArgs[] = {argv[0], nullptr};
  const int code = vexmoor::VexmoorMain(1, programArgs, seams);
  std::filesystem::remove_all(dir);
  return code;
}

void SpawnAndWait(benchmark::State &state, const char *mode) {
  for (auto _ : state) {
    std::string self = g_self;
    std::string child = "--child";
    std::string m = mode;
    char *args[] = {self.data(), child.data(), m.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0) {
      state.SkipWithError("cannot start the child");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child failed");
      return;
    }
  }
}

// One spawn, in milliseconds; -1 when the child failed.
double SpawnOnce(const char *mode) {
  std::string self = g_self;
  std::string child = "--child";
  std::string m = mode;
  char *args[] = {self.data(), child.data(), m.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Both side by side, alternating, so that a busy machine weighs on both alike;
// the medians give the ratio.
void BM_StartUpRatio(benchmark::State &state) {
  std::vector<double> bare, program;
  for (auto _ : state) {
    const double b = SpawnOnce("bare");
    const double p = SpawnOnce("vexmoor");
    if (b < 0 || p < 0) {
      state.SkipWithError("the child failed");
      return;
    }
    bare.push_back(b);
    program.push_back(p);
    state.SetIterationTime((b + p) / 1000.0);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double b = median(bare), p = median(program);
  state.counters["bare_ms"] = b;
  state.counters["vexmoor_ms"] = p;
  state.counters["ratio"] = b > 0 ? p / b : 0;
  state.counters["without_effect_ratio"] = b > 0 ? (p - kEffectMs) / b : 0;
  state.counters["budget_used"] = p / (1.5 * b + kEffectMs);
}
BENCHMARK(BM_StartUpRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_BareQtWindowShown(benchmark::State &state) { SpawnAndWait(state, "bare"); }
BENCHMARK(BM_BareQtWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VexmoorWindowShown(benchmark::State &state) { SpawnAndWait(state, "vexmoor"); }
BENCHMARK(BM_VexmoorWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
    return RunChild(argv[2], argc, argv);
  g_self = std::filesystem::read_symlink("/proc/self/exe").string();
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // No site is needed: an empty list makes no request.
  setenv("VEXMOOR_API_HOST", "127.0.0.1:9", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
