// One GET of a ~1.5 KB record from the loopback site: a bare libcurl easy
// handle against HttpDownload, which adds the URL split, a fresh connection
// per request and the idle watch.

#include "platform/http.h"
#include "site_server/site_server.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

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

size_t Append(char *data, size_t size, size_t count, void *user) {
  static_cast<std::string *>(user)->append(data, size * count);
  return size * count;
}

void BM_BareCurlGet(benchmark::State &state) {
  const std::string url = Url();
  CURL *curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  size_t bytes = 0;
  for (auto _ : state) {
    body.clear();
    curl_easy_perform(curl);
    bytes += body.size();
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["body"] = static_cast<double>(body.size());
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
