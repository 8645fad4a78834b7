// Time from process start to the main window shown, with an empty watch list,
// against a bare Qt window that does nothing. Each iteration starts a fresh
// process of this program in one of two child modes and waits for it; the
// child ends as soon as its window is shown and its loop is running.

#include "window/controls.h"
#include "app/startup.h"
#include "pack/loop.h"
#include "platform/settings.h"
#include "watchlist/watch_list.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string g_self;

// Ends the child once the loop runs with the window on screen.
void QuitWhenShown(const std::function<QWidget *()> &window) {
  auto *poll = new QTimer;
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, window] {
    QWidget *w = window();
    if (QThread::currentThread()->loopLevel() < 1 || w == nullptr || !w->isVisible())
      return;
    poll->stop();
    vexmoor::pack::PostQuit(0);
  });
  poll->start();
}

int RunChild(const char *mode, int argc, char **argv) {
  QApplication app(argc, argv);
  if (std::strcmp(mode, "bare") == 0) {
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
  vexmoor::OverrideWatchListDirectory(dir);
  QuitWhenShown([] { return vexmoor::MainWindow.widget(); });
  const int code = vexmoor::StartUp();
  vexmoor::DestroyControlWindows();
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
