// During a refresh against a site that answers after 200 ms, the time from an
// expose of the window to its paint: the refresh as built (queries off the
// window's thread), and the same queries made on the window's thread.

#include "app/startup.h"
#include "platform/http.h"
#include "site_server/site_server.h"
#include "video/site_settings.h"
#include "video/video_query.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QExposeEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vexmoor {
namespace {

constexpr int kRows = 5;

// A window that notes how long each expose took to be painted.
class ExposedWindow final : public QWidget {
public:
  ExposedWindow() {
    resize(400, 300);
    show();
  }
  void Expose() {
    if (!m_pending) {
      m_pending = true;
      m_clock.start();
    }
    // As the window system reports it: the window's whole area to draw again.
    QCoreApplication::postEvent(windowHandle(), new QExposeEvent(QRegion(rect())));
    update();
  }
  std::vector<double> latenciesMs;

protected:
  void paintEvent(QPaintEvent *) override {
    if (m_pending) {
      latenciesMs.push_back(double(m_clock.nsecsElapsed()) / 1e6);
      m_pending = false;
    }
  }

private:
  QElapsedTimer m_clock;
  bool m_pending = false;
};

site::SiteServer &Site() {
  static site::SiteServer *server = [] {
    auto *s = new site::SiteServer;
    site::Reply reply = site::Reply::Xml("<info><play>1</play><title>t</title></info>");
    reply.delay = std::chrono::milliseconds(200);
    s->SetDefault(reply);
    setenv("VEXMOOR_API_HOST", s->hostWithPort().c_str(), 1);
    ReloadSettings();
    return s;
  }();
  return *server;
}

void Report(benchmark::State &state, std::vector<double> latencies) {
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty())
    return;
  const auto at = [&](double q) {
    return latencies[std::min(latencies.size() - 1, std::size_t(q * double(latencies.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.back();
  state.counters["exposes"] = double(latencies.size());
}

// The program's parts with its worker: results come back on this loop.
std::unique_ptr<VexmoorApp> MakeApp() {
  VideoTable.Clear();
  AppSeams seams;
  seams.directory =
      std::filesystem::temp_directory_path() / ("vexmoor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(seams.directory);
  return std::make_unique<VexmoorApp>(CurrentSettings(), seams, true);
}

template <class Refresh> void Measure(benchmark::State &state, Refresh refresh) {
  Site();
  const std::unique_ptr<VexmoorApp> app = MakeApp();
  AddVideoTableColumns();
  for (int row = 1; row <= kRows; ++row)
    VideoTable.SetCellText(VideoTable.AppendRow(), 2, std::to_string(row));
  ExposedWindow window;
  QCoreApplication::processEvents();
  QTimer exposer;
  QObject::connect(&exposer, &QTimer::timeout, &window, [&] { window.Expose(); });
  for (auto _ : state) {
    window.latenciesMs.clear();
    exposer.start(7);
    refresh(app->parts());
    exposer.stop();
    QCoreApplication::processEvents();
  }
  Report(state, window.latenciesMs);
}

void BM_ExposeToPaintDuringRefresh(benchmark::State &state) {
  Measure(state, [](ProgramParts &parts) {
    bool done = false;
    RefreshAllVideos(parts, [&done] { done = true; });
    while (!done)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  });
}
BENCHMARK(BM_ExposeToPaintDuringRefresh)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same queries made on the window's thread, as a blocking client would.
void BM_ExposeToPaintBlockingQueries(benchmark::State &state) {
  Measure(state, [](ProgramParts &) {
    for (int row = 1; row <= kRows; ++row) {
      HttpDownload(BuildViewUrl(VideoTable.GetCellText(row, 2)));
      QCoreApplication::processEvents();
    }
  });
}
BENCHMARK(BM_ExposeToPaintBlockingQueries)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
