// A refresh of 1 000 rows over TLS to a loopback site, as the window runs it
// (the worker with its one client, each outcome back on the window's loop,
// the round recorded in the history), side by side with curl fetching the
// same 1 000 addresses over one kept-open connection.

#include "app/startup.h"
#include "app/vexmoor_app.h"
#include "history/history.h"
#include "site_server/site_server.h"
#include "support/test_certificates.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vexmoor {
namespace {

// The three benchmarks share this count and the numbers 170001 to 171000, so their times compare
// directly.
constexpr int kRows = 1000;

// Echoes the requested number into the id, title and stat fields, so each row gets a reply of its
// own; a request without "aid" is answered as 0. The counts are fixed, so repeated rounds bring
// the same figures.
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

// One TLS site for both, kept open across connections.
site::SiteServer &Site() {
  // Built by the first call and kept in a static pointer that is never deleted, so the server and
  // its address last through every benchmark.
  static site::SiteServer *server = [] {
    const auto &certificates = testing::TestCertificates::Get();
    auto *s = new site::SiteServer;
    s->EnableTls(certificates.File("local.pem"), certificates.File("local.key"));
    s->SetKeepAlive(true);
    s->SetHandler(&ViewReply);
    setenv("CURL_CA_BUNDLE", certificates.File("ca.pem").c_str(), 1);
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", s->Url("").c_str(), 1);
    // The variables must be set before this reload, and the benchmarks that use CurrentSettings()
    // call Site() before it for the same reason.
    ReloadSettings();
    return s;
  }();
  return *server;
}

std::vector<std::string> Urls() {
  std::vector<std::string> urls;
  for (int row = 1; row <= kRows; ++row)
    urls.push_back(Site().Url("/x/web-interface/view?aid=" + std::to_string(170000 + row)));
  return urls;
}

// libcurl may deliver one reply in several pieces, so each is appended. Returning anything but the
// full byte count would make libcurl abort the transfer.
size_t Append(char *data, size_t size, size_t count, void *user) {
  static_cast<std::string *>(user)->append(data, size * count);
  return size * count;
}

void BM_CurlOneConnection1000(benchmark::State &state) {
  const std::vector<std::string> urls = Urls();
  // The server is shared and its count keeps growing, so each benchmark reports the difference
  // from its own start.
  const std::size_t before = Site().AcceptedConnections();
  std::string body;
  // Reusing one handle is what keeps the connection open between transfers. The handshake falls
  // inside the timed loop, on the first transfer of each run.
  CURL *curl = curl_easy_init();
  // curl_easy_setopt is variadic and reads this option as a long, hence the cast.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const std::string ca = testing::TestCertificates::Get().File("ca.pem");
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  for (auto _ : state)
    for (const std::string &url : urls) {
      body.clear();
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(curl) != CURLE_OK) {
        state.SkipWithError("curl failed");
        break;
      }
      benchmark::DoNotOptimize(body.size());
    }
  curl_easy_cleanup(curl);
  state.counters["connections"] = double(Site().AcceptedConnections() - before);
}
// Wall time is used because much of a fetch is spent waiting for the server, which this thread's
// CPU time would miss.
BENCHMARK(BM_CurlOneConnection1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The source alone, on this thread: what the worker's queries cost.
void BM_SourceQueries1000(benchmark::State &state) {
  Site();
  // Made once outside the loop, so building the source is not timed.
  const std::unique_ptr<VideoSource> source = MakeSiteSource(CurrentSettings());
  for (auto _ : state)
    for (int row = 1; row <= kRows; ++row)
      benchmark::DoNotOptimize(source->Query(std::to_string(170000 + row)).kind);
}
BENCHMARK(BM_SourceQueries1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowRefresh1000(benchmark::State &state) {
  Site();
  // The process id keeps two benchmark processes running at once out of each other's directory.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("vexmoor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  AppSeams seams;
  seams.directory = dir;
  auto app = std::make_unique<VexmoorApp>(CurrentSettings(), seams, /*windowThread=*/true);
  ProgramParts &parts = app->parts();
  // Arg 1: as the program runs, recording the round and reading the growth.
  if (state.range(0) != 0)
    parts.history.Open(dir);
  AddVideoTableColumns();
  for (int row = 1; row <= kRows; ++row)
    parts.list.Append(std::to_string(170000 + row));
  const std::size_t before = Site().AcceptedConnections();
  for (auto _ : state) {
    bool done = false;
    // The callback holds a reference to `done`, so the loop below must see it set before the
    // iteration's scope ends. Waiting for events lets the thread sleep between outcomes.
    RefreshAllVideos(parts, [&done] { done = true; });
    while (!done)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["connections"] = double(Site().AcceptedConnections() - before);
  // The program goes first, while the table it fills and the directory its history was opened in
  // still exist. Clearing the shared table then lets the next run add its columns and rows afresh.
  app.reset();
  VideoTable.Clear();
  std::filesystem::remove_all(dir);
}
// The difference between the two arguments is the cost of keeping the history.
BENCHMARK(BM_WindowRefresh1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  // The final 0 leaves a platform already chosen in the environment alone. It has to be set before
  // QApplication, which picks the platform when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
