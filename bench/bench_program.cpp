// The program's own work, side by side with its floor: a whole query (GET,
// decoding, seven extractions, seven cell writes) against a bare GET of the
// same reply; a refresh of 1 000 rows against 1 000 bare GETs; the watch-list
// file's save and reading rule at 100 000 rows.

#include "app/startup.h"
#include "bare_get.h"
#include "platform/http.h"
#include "site_server/site_server.h"
#include "video/site_settings.h"
#include "video/video_query.h"
#include "watchlist/video_commands.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"
#include "window/fill_video_row.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vexmoor {
namespace {

std::string Record(const std::string &id) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info><tid>75</tid>"
                    "<typename>动物圈</typename><play>12890</play><review>233</review>"
                    "<video_review>1024</video_review><favorites>876</favorites>"
                    "<title>晚风里的猫咪合唱团 " +
                    id + "</title><description>";
  while (xml.size() < 1300)
    xml += "三只猫在阳台上唱了一整晚。";
  return xml + "</description><tag>猫,合唱,治愈</tag><pic>http://i0.example/1.jpg</pic>"
               "<author>橘子汽水君</author><mid>3810021</mid><pages>1</pages>"
               "<created_at>2012-05-19 20:31</created_at><coins>310</coins></info>";
}

// One loopback site for every benchmark, answering any id with its record.
site::SiteServer &Site() {
  static site::SiteServer *server = [] {
    auto *s = new site::SiteServer;
    s->SetHandler(
        [](const site::Request &request) { return site::Reply::Xml(Record(request.id)); });
    setenv("VEXMOOR_API_HOST", s->hostWithPort().c_str(), 1);
    setenv("VEXMOOR_INTERFACE", "xml", 1);
    ReloadSettings();
    return s;
  }();
  return *server;
}

std::string BenchDirectory() {
  static const std::string dir =
      std::filesystem::temp_directory_path() / ("vexmoor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// The program's parts as the command line makes them: every command runs to
// its end on this thread.
std::unique_ptr<VexmoorApp> &App() {
  static auto *app = new std::unique_ptr<VexmoorApp>;
  return *app;
}

void FreshTable(int rows) {
  App().reset();
  VideoTable.Clear();
  AppSeams seams;
  seams.directory = BenchDirectory();
  App() = std::make_unique<VexmoorApp>(CurrentSettings(), seams, false);
  AddVideoTableColumns();
  for (int row = 1; row <= rows; ++row)
    VideoTable.SetCellText(VideoTable.AppendRow(), 2, std::to_string(170000 + row));
}

void BM_BareGet(benchmark::State &state) {
  Site();
  bench::BareGet get;
  const std::string url = BuildViewUrl("170001");
  for (auto _ : state)
    benchmark::DoNotOptimize(get.Get(url).size());
}
BENCHMARK(BM_BareGet)->Unit(benchmark::kMicrosecond);

void BM_WholeQuery(benchmark::State &state) {
  Site();
  FreshTable(1);
  for (auto _ : state) {
    const std::string reply = FetchVideoXml("170001");
    FillVideoRow(1, reply);
  }
}
BENCHMARK(BM_WholeQuery)->Unit(benchmark::kMicrosecond);

// The parts of a whole query, to see where its time goes.
void BM_HttpDownload(benchmark::State &state) {
  Site();
  const std::string url = BuildViewUrl("170001");
  for (auto _ : state)
    benchmark::DoNotOptimize(HttpDownload(url).size());
}
BENCHMARK(BM_HttpDownload)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndFill(benchmark::State &state) {
  FreshTable(1);
  const std::string bytes = Record("170001");
  for (auto _ : state)
    FillVideoRow(1, Utf8ToGbk(bytes));
}
BENCHMARK(BM_DecodeAndFill)->Unit(benchmark::kMicrosecond);

void BM_ThousandBareGets(benchmark::State &state) {
  Site();
  bench::BareGet get;
  std::vector<std::string> urls;
  for (int row = 1; row <= 1000; ++row)
    urls.push_back(BuildViewUrl(std::to_string(170000 + row)));
  for (auto _ : state)
    for (const std::string &url : urls)
      benchmark::DoNotOptimize(get.Get(url).size());
}
BENCHMARK(BM_ThousandBareGets)->Unit(benchmark::kMillisecond);

void BM_RefreshThousandRows(benchmark::State &state) {
  Site();
  FreshTable(1000);
  for (auto _ : state)
    RefreshAllVideos(App()->parts());
}
BENCHMARK(BM_RefreshThousandRows)->Unit(benchmark::kMillisecond);

void BM_SaveWatchList100k(benchmark::State &state) {
  FreshTable(100000);
  for (auto _ : state)
    SaveWatchList(App()->parts());
  state.counters["bytes"] =
      static_cast<double>(std::filesystem::file_size(WatchListPath(App()->parts())));
  App().reset();
  std::filesystem::remove_all(BenchDirectory());
}
BENCHMARK(BM_SaveWatchList100k)->Unit(benchmark::kMillisecond);

void BM_ReadingRule100k(benchmark::State &state) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += std::to_string(170000 + i) + "|";
  for (auto _ : state)
    benchmark::DoNotOptimize(DecodeWatchList(bytes).size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size() * state.iterations()));
}
BENCHMARK(BM_ReadingRule100k)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGbk1MiB(benchmark::State &state) {
  std::string reply = Record("1");
  while (reply.size() < (1u << 20))
    reply += Record("1");
  for (auto _ : state)
    benchmark::DoNotOptimize(Utf8ToGbk(reply).size());
  state.SetBytesProcessed(static_cast<int64_t>(reply.size() * state.iterations()));
}
BENCHMARK(BM_Utf8ToGbk1MiB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vexmoor

BENCHMARK_MAIN();
