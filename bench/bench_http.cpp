// One GET of a ~1.5 KB record from the loopback site: a bare libcurl easy
// handle doing the same HTTP/1.0 GET on a fresh connection, against
// HttpDownload, which adds the URL split, the exact request target and the
// idle watch.

#include "bare_get.h"
#include "platform/http.h"
#include "site_server/site_server.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Record() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><info><play>12890</play>"
                    "<review>233</review><video_review>1024</video_review>"
                    "<favorites>876</favorites><coins>310</coins>"
                    "<title>\xe6\x99\x9a\xe9\xa3\x8e</title><author>\xe6\xa9\x98</author>"
                    "<description>";
  while (xml.size() < 1500)
    xml += "\xe4\xb8\x89\xe5\x8f\xaa\xe7\x8c\xab";
  return xml + "</description></info>";
}

vexmoor::site::SiteServer &Site() {
  struct LoopbackSite {
    LoopbackSite() { server.SetDefault(vexmoor::site::Reply::Xml(Record())); }
    vexmoor::site::SiteServer server;
  };
  static LoopbackSite site;
  return site.server;
}

std::string Url() { return Site().Url("/view?type=xml&appkey=0123456789abcdef&id=170001"); }

void BM_BareCurlGet(benchmark::State &state) {
  const std::string url = Url();
  vexmoor::bench::BareGet get;
  size_t bytes = 0;
  size_t last = 0;
  for (auto _ : state) {
    last = get.Get(url).size();
    bytes += last;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["body"] = static_cast<double>(last);
}
BENCHMARK(BM_BareCurlGet)->UseRealTime();

void BM_HttpDownload(benchmark::State &state) {
  const std::string url = Url();
  size_t bytes = 0;
  size_t last = 0;
  for (auto _ : state) {
    vexmoor::ByteSet body = vexmoor::HttpDownload(url);
    last = body.size();
    bytes += last;
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["body"] = static_cast<double>(last);
}
BENCHMARK(BM_HttpDownload)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
