// The JSON interface: a whole web query (WebViewSource::Query: GET, parse,
// the outcome) against a bare libcurl GET of the same reply, and the parse of
// a 40 KB reply shaped like the site's.

#include "bare_get.h"
#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "video/web_source.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vexmoor {
namespace {

const site::SampleVideo &Video() {
  static const site::SampleVideo video = [] {
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    return videos && !videos->empty() ? videos->front() : site::SampleVideo{};
  }();
  return video;
}

// The site serves one reply, uncompressed, so both clients receive the same bytes.
site::SiteServer &Site() {
  static site::SiteServer *server = [] {
    auto *s = new site::SiteServer;
    site::Reply reply;
    reply.statusLine = "HTTP/1.1 200 OK";
    reply.headers = {"Content-Type: application/json; charset=utf-8", "Connection: close"};
    reply.body = site::SampleSite::ViewJson(Video(), site::FiguresAt(Video(), 0));
    s->SetDefault(reply);
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(proxy);
    return s;
  }();
  return *server;
}

SiteSettings Settings() {
  SiteSettings settings = SiteSettings::Defaults();
  settings.webApi = Site().Url("");
  return settings;
}

void BM_BareGetOfTheWebReply(benchmark::State &state) {
  bench::BareGet get;
  const std::string url = BuildWebViewUrl(Settings(), 170001);
  for (auto _ : state)
    benchmark::DoNotOptimize(get.Get(url).size());
}
BENCHMARK(BM_BareGetOfTheWebReply)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WholeWebQuery(benchmark::State &state) {
  WebViewSource source(Settings());
  for (auto _ : state) {
    const QueryOutcome outcome = source.Query("170001");
    if (outcome.kind != QueryOutcome::Kind::kFigures) {
      state.SkipWithError("the query failed");
      break;
    }
    benchmark::DoNotOptimize(outcome.video.title.data());
  }
}
BENCHMARK(BM_WholeWebQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in turn within one loop, so that a change in the machine's load
// weighs on both alike: counters with the mean of each and their ratio.
void BM_WholeWebQueryOverBareGet(benchmark::State &state) {
  WebViewSource source(Settings());
  bench::BareGet get;
  const std::string url = BuildWebViewUrl(Settings(), 170001);
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{}, whole{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(get.Get(url).size());
    const auto t1 = Clock::now();
    const QueryOutcome outcome = source.Query("170001");
    benchmark::DoNotOptimize(outcome.video.title.data());
    const auto t2 = Clock::now();
    bare += t1 - t0;
    whole += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double bareUs = std::chrono::duration<double, std::micro>(bare).count() / n;
  const double wholeUs = std::chrono::duration<double, std::micro>(whole).count() / n;
  state.counters["bare_us"] = bareUs;
  state.counters["whole_us"] = wholeUs;
  state.counters["ratio"] = wholeUs / bareUs;
}
BENCHMARK(BM_WholeWebQueryOverBareGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The parts of a whole web query, to see where its time goes.
void BM_WebGet(benchmark::State &state) {
  HttpClient client(WebSourceOptions());
  const std::string url = BuildWebViewUrl(Settings(), 170001);
  for (auto _ : state)
    benchmark::DoNotOptimize(client.Get(url).body.size());
}
BENCHMARK(BM_WebGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ParseWebReply(benchmark::State &state) {
  const std::string reply = site::SampleSite::ViewJson(Video(), site::FiguresAt(Video(), 0));
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseWebReply(reply).video.title.data());
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_ParseWebReply)->Unit(benchmark::kMicrosecond);

// A reply of a video in a long collection: its episodes, each with a title
// and stats of its own, make up most of the bytes, as on the site.
std::string LargeReply(std::size_t size) {
  std::string json = site::SampleSite::ViewJson(Video(), site::FiguresAt(Video(), 0));
  const std::string open = "\"episodes\":[";
  const std::size_t start = json.find(open) + open.size();
  const std::size_t end = json.find("]}],\"stat\"", start);
  const std::string episode = json.substr(start, end - start);
  std::string episodes = episode;
  while (json.size() + episodes.size() < size)
    episodes += "," + episode;
  json.replace(start, end - start, episodes);
  return json;
}

void BM_ParseWebReply40KB(benchmark::State &state) {
  const std::string reply = LargeReply(40 * 1024);
  for (auto _ : state) {
    const QueryOutcome outcome = ParseWebReply(reply);
    benchmark::DoNotOptimize(outcome.video.title.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_ParseWebReply40KB)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vexmoor

BENCHMARK_MAIN();
