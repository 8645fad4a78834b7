// A refresh round of 1 000 rows over loopback: by batches of 30 against one
// view query a row, side by side: requests, bytes each way, connections and
// the client's CPU time (the server runs in this process, so its own share
// is given apart).

#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "video/batch_query.h"
#include "video/device_id.h"
#include "video/web_source.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <simdjson.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

// By view queries a round is 1 000 requests; by batches of 30 it is 34, the last one with 10 rows.
constexpr int kRows = 1000;

// Empty until Site() has run for the first time, which fills it with 300001 to 301000. The
// benchmarks therefore call Site() before they read it.
std::vector<std::uint64_t> &Aids() {
  static std::vector<std::uint64_t> aids;
  return aids;
}

// A cookie-checking sample site with 1 000 videos, kept-open connections.
site::SiteServer &Site() {
  // Built once for all three benchmarks. AcceptedConnections and RequestCount thus run on from one
  // to the next, and each benchmark takes the difference from its own start.
  static site::SiteServer *server = [] {
    std::vector<site::SampleVideo> videos;
    for (int i = 0; i < kRows; ++i) {
      site::SampleVideo video;
      video.id = std::to_string(300001 + i);
      video.tid = "21";
      video.typeName = "日常";
      video.title = "第" + std::to_string(i) + "支视频 😀";
      video.author = "作者" + std::to_string(i % 37);
      video.mid = std::to_string(9000 + i);
      video.play = 1000 + i;
      video.description = "一段简介。";
      videos.push_back(video);
      Aids().push_back(std::stoull(video.id));
    }
    site::SampleSiteOptions options;
    options.requireCookie = true;
    options.keepAlive = true;
    // Static, so that the handler can reach it without a capture for as long as the server runs.
    static site::SampleSite sample(std::move(videos), options);
    auto *s = new site::SiteServer;
    s->SetKeepAlive(true);
    s->SetHandler([](const site::Request &request) { return sample.Answer(request); });
    // libcurl takes proxies from the environment; with one set, the loopback requests would not go
    // straight to the site.
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(proxy);
    return s;
  }();
  return *server;
}

// The thread clock gives the CPU time of the calling thread and the process clock that of all
// threads together. 2 s and 500 000 000 ns give 2.5.
double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One kept handle, as the worker's client would be, with the site's cookie.
class Client {
public:
  // Asks the site for device ids and sends them as a cookie with each later request. Without them
  // the cookie stays empty, and a benchmark must check hasCookie before it starts, since this site
  // demands the cookie.
  Client() : m_curl(curl_easy_init()) {
    curl_easy_setopt(m_curl, CURLOPT_ACCEPT_ENCODING, "");
    // The plus sign turns the lambda into a plain function pointer. curl_easy_setopt takes
    // variable arguments, so no conversion would happen by itself. Returning less than s * n would
    // make libcurl break off the transfer.
    curl_easy_setopt(
        m_curl, CURLOPT_WRITEFUNCTION, +[](char *d, size_t s, size_t n, void *out) {
          static_cast<std::string *>(out)->append(d, s * n);
          return s * n;
        });
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_body);
    HttpReply finger = Get(BuildDeviceIdUrl(Site().Url("")));
    if (std::optional<DeviceIds> ids = ParseDeviceIds(finger)) {
      m_cookie = "buvid3=" + ids->buvid3 + "; buvid4=" + ids->buvid4;
      curl_easy_setopt(m_curl, CURLOPT_COOKIE, m_cookie.c_str());
    }
    m_requests = m_bytesDown = m_bytesUp = 0; // the ids are asked once a run, not a round
  }
  ~Client() { curl_easy_cleanup(m_curl); }
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  // A failed transfer is marked in the reply but still counted, with whatever bytes did pass, so
  // the totals cover each request made.
  HttpReply Get(const std::string &url) {
    m_body.clear();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    HttpReply reply;
    if (curl_easy_perform(m_curl) != CURLE_OK)
      reply.error = HttpError::kOther;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t down = 0;
    long headers = 0, up = 0;
    curl_easy_getinfo(m_curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(m_curl, CURLINFO_HEADER_SIZE, &headers);
    curl_easy_getinfo(m_curl, CURLINFO_REQUEST_SIZE, &up);
    // Headers are counted with the body, because for many small replies they are a good part of
    // the traffic.
    m_bytesDown += static_cast<double>(down) + static_cast<double>(headers);
    m_bytesUp += static_cast<double>(up);
    ++m_requests;
    // Hands the text over without copying it. libcurl keeps writing to the member m_body, which is
    // an empty string again after the swap.
    reply.body.swap(m_body);
    return reply;
  }
  double requests() const { return m_requests; }
  double bytesDown() const { return m_bytesDown; }
  double bytesUp() const { return m_bytesUp; }
  bool hasCookie() const { return !m_cookie.empty(); }

private:
  CURL *m_curl;
  std::string m_body;
  std::string m_cookie;
  double m_requests = 0, m_bytesDown = 0, m_bytesUp = 0;
};

// The view query's reading: the seven cells of data.stat, data.owner and data.title.
bool ReadView(simdjson::dom::parser &parser, const std::string &body) {
  simdjson::dom::element root;
  if (parser.parse(body).get(root) != simdjson::SUCCESS)
    return false;
  // Not checked by itself: simdjson carries an error along the chain, so a reply without data
  // fails at the first lookup below.
  auto data = root["data"];
  std::string_view title, name;
  return data["title"].get(title) == simdjson::SUCCESS &&
         data["owner"]["name"].get(name) == simdjson::SUCCESS && !data["stat"]["view"].error() &&
         !data["stat"]["danmaku"].error() && !data["stat"]["reply"].error() &&
         !data["stat"]["favorite"].error() && !data["stat"]["coin"].error();
}

// The totals are divided by the number of rounds, except the connections. What the calling thread
// did not use is put down to the server: 0.5 s for the process and 0.2 s for the thread over 10
// rounds give 20 ms for the client and 30 ms for the server.
void Report(benchmark::State &state, const Client &client, double rounds, double cpu,
            double processCpu, std::size_t connections, std::int64_t filled) {
  state.counters["requests"] = client.requests() / rounds;
  state.counters["bytes_down"] = client.bytesDown() / rounds;
  state.counters["bytes_up"] = client.bytesUp() / rounds;
  state.counters["client_cpu_ms"] = cpu * 1e3 / rounds;
  state.counters["server_cpu_ms"] = (processCpu - cpu) * 1e3 / rounds;
  state.counters["connections"] = static_cast<double>(connections); // in all, ids included
  state.counters["rows_filled"] = static_cast<double>(filled) / rounds;
}

void BM_RoundByBatches(benchmark::State &state) {
  // Read before the client exists, so that the connection it opens for its device ids is in the
  // count.
  const std::size_t connections = Site().AcceptedConnections();
  Client client;
  if (!client.hasCookie())
    return state.SkipWithError("no device ids");
  const std::string base = Site().Url("");
  // The clocks start after the client has its ids, so that request's CPU time is left out.
  const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  std::int64_t filled = 0;
  for (auto _ : state) {
    for (std::span<const std::uint64_t> batch : SplitIntoBatches(Aids())) {
      // The parser is given the same batch as the URL, so it knows which videos were asked for.
      // Only entries with figures count as filled.
      const BatchOutcome outcome = ParseBatchReply(client.Get(BuildBatchUrl(base, batch)), batch);
      for (const BatchEntry &entry : outcome.entries)
        filled += entry.hasFigures ? 1 : 0;
    }
  }
  const auto rounds = static_cast<double>(state.iterations());
  Report(state, client, rounds, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu,
         CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process, Site().AcceptedConnections() - connections,
         filled);
}

// Set up as the round by batches is, with the same client and the same points of measurement, so
// that the two reports can be compared line by line.
void BM_RoundByViewQueries(benchmark::State &state) {
  const std::size_t connections = Site().AcceptedConnections();
  Client client;
  if (!client.hasCookie())
    return state.SkipWithError("no device ids");
  const std::string base = Site().Url("");
  // One parser for all replies, so its buffers are reused instead of being allocated for each row.
  simdjson::dom::parser parser;
  const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  std::int64_t filled = 0;
  for (auto _ : state) {
    // The transfer's error is not looked at here: a reply with no body does not parse, and its row
    // is simply not counted.
    for (std::uint64_t aid : Aids())
      filled += ReadView(parser,
                         client.Get(base + "/x/web-interface/view?aid=" + std::to_string(aid)).body)
                    ? 1
                    : 0;
  }
  const auto rounds = static_cast<double>(state.iterations());
  Report(state, client, rounds, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu,
         CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process, Site().AcceptedConnections() - connections,
         filled);
}

// The program's own round (WebViewSource::QueryRound), its pacing gap set to
// nothing: what the round itself costs besides the waits.
void BM_ProgramRound(benchmark::State &state) {
  SiteSettings settings = SiteSettings::Defaults();
  settings.webApi = Site().Url("");
  // Paths are joined on behind this address, so a closing slash would be doubled.
  if (settings.webApi.back() == '/')
    settings.webApi.pop_back();
  settings.pageHost = "www.example.test";
  settings.requestGap = std::chrono::milliseconds(0);
  WebViewSource source(settings);
  std::vector<std::string> entries;
  for (std::uint64_t aid : Aids())
    entries.push_back(std::to_string(aid));
  // An empty round and a round of one row run before anything is read off, so what the source does
  // only on first use stays out of the figures.
  source.QueryRound({}, [](std::size_t, QueryOutcome) {});
  source.QueryRound(std::vector<std::string>{entries.front()}, [](std::size_t, QueryOutcome) {});
  const std::size_t connections = Site().AcceptedConnections();
  const std::size_t requests = Site().RequestCount();
  const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  std::int64_t filled = 0;
  for (auto _ : state)
    source.QueryRound(entries, [&](std::size_t, QueryOutcome outcome) {
      filled += outcome.kind == QueryOutcome::Kind::kFigures ? 1 : 0;
    });
  const auto rounds = static_cast<double>(state.iterations());
  // Taken from the server's own count, since the source keeps its client to itself. Connections
  // stay at 0 if the rounds go on using those opened before.
  state.counters["requests"] = static_cast<double>(Site().RequestCount() - requests) / rounds;
  state.counters["client_cpu_ms"] = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu) * 1e3 / rounds;
  state.counters["connections"] = static_cast<double>(Site().AcceptedConnections() - connections);
  state.counters["rows_filled"] = static_cast<double>(filled) / rounds;
}

// Real time decides how many rounds are run; the CPU time of this thread alone would leave out the
// waits for the server.
BENCHMARK(BM_RoundByBatches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundByViewQueries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramRound)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vexmoor

// The library's own main is enough, as nothing here needs a QApplication.
BENCHMARK_MAIN();
