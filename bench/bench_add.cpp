// An add through the window's path (the typed number, the query on the
// worker, the history written and the one row's growth read there, the row
// shown) with 1 000, 10 000 and 100 000 rows in the list: the cost should
// not follow the list's size.

#include "app/startup.h"
#include "app/vexmoor_app.h"
#include "site_server/site_server.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/texts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vexmoor {
namespace {

// Answers each request alike, whatever its path. The aid is put in as a bare JSON number in
// data.aid and stat.aid and again in the title; a request without one is answered for aid 0.
site::Reply ViewReply(const site::Request &request) {
  const std::string aid = request.QueryValue("aid").value_or("0");
  site::Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  reply.body = R"({"code":0,"message":"0","ttl":1,"data":{"aid":)" + aid +
               R"(,"title":"晚风里的猫咪合唱团 )" + aid +
               R"(","owner":{"mid":3810021,"name":"橘子汽水君"},"stat":{"aid":)" + aid +
               R"(,"view":12890,"danmaku":1024,"reply":233,"favorite":876,"coin":310,)"
               R"("share":12,"like":930}}})";
  return reply;
}

// Made once, on the first call, and kept until the process ends. The variables are set before
// ReloadSettings, so a caller must run this before it takes CurrentSettings for an app.
site::SiteServer &Site() {
  static site::SiteServer *server = [] {
    auto *s = new site::SiteServer;
    s->SetKeepAlive(true);
    s->SetHandler(&ViewReply);
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", s->Url("").c_str(), 1);
    ReloadSettings();
    return s;
  }();
  return *server;
}

void BM_AddWithRows(benchmark::State &state) {
  Site();
  const std::string dir =
      std::filesystem::temp_directory_path() / ("vexmoor-bench-add-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  AppSeams seams;
  seams.directory = dir;
  seams.requestGap = std::chrono::milliseconds(0); // the add's own cost, not the site's pacing
  auto app = std::make_unique<VexmoorApp>(CurrentSettings(), seams, /*windowThread=*/true);
  ProgramParts &parts = app->parts();
  parts.history.Open(dir);
  MainWindow.Create(texts::kCaption, 800, 500);
  AvNumberEdit.Create(MainWindow, 120, 55, 200, 40, {texts::kUiFont, 20}, 0);
  VideoTable.Create(MainWindow, 30, 130, 740, 340);
  AddVideoTableColumns();
  MainWindow.Show(0);
  const int rows = int(state.range(0));
  // The ids run from 170001 up to 270000 at the largest size, so 42, the number added below, is
  // not among them.
  for (int row = 1; row <= rows; ++row)
    parts.list.Append(std::to_string(170000 + row));
  QCoreApplication::processEvents();
  for (auto _ : state) {
    AvNumberEdit.SetText("42");
    AddVideo(parts);
    // AddVideo can return with its query still on the way. The wait sleeps between events instead
    // of spinning, and the add counts as done when addsPending is back at 0.
    while (parts.addsPending != 0)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    // One row goes off the end with the clock stopped, so that the list is back at its starting
    // size before the next add.
    parts.list.Remove(parts.list.Count() - 1);
    state.ResumeTiming();
  }
  state.counters["rows"] = double(rows);
  // The app goes first, then the windows, and last the directory its history was opened in.
  app.reset();
  DestroyControlWindows();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AddWithRows)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  // The last argument 0 keeps a platform already chosen in the environment. QApplication reads the
  // variable when it is built, so this has to come before it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
