// CPU a row of a round of the JSON interface, as the program runs it (the
// batches, the rows taking their outcomes, the round recorded in the
// history and, in the window's round, its growth read back), against curl fetching the same batch
// replies over one kept connection: a round of 1 500 rows less a round of
// 30, over the 1 470 rows between. Measured twice: in this process, each
// side's thread CPU (the program's round against a bare libcurl loop); and
// whole processes, the real binary's `--print-table` against the curl tool
// given the same addresses, back to back and at the binary's pace of a
// request a second (user and system CPU of each child, its start cancelled
// out by the difference). The loopback site answers on threads of this
// process, outside every figure. Options: --threads (the first figure
// only), --processes (the second only), --profile [N], --binary [ROWS].

#include "app/startup.h"
#include "app/vexmoor_app.h"
#include "site_server/site_server.h"
#include "video/batch_query.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"

#include <QApplication>

#include <curl/curl.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {
namespace {

constexpr int kLarge = 1500;
constexpr int kSmall = 30;
constexpr int kRounds = 5;

std::atomic<std::int64_t> g_step{0};
bool g_each = false; // print every round's figure

// Entries shaped like the site's, with their other fields; figures that move every round.
site::Reply Answer(const site::Request &request) {
  std::string entries;
  const std::string resources = request.QueryValue("resources").value_or("");
  const std::int64_t step = g_step;
  for (std::size_t at = 0; at < resources.size();) {
    const std::size_t end = std::min(resources.find(',', at), resources.size());
    const std::string aid = resources.substr(at, resources.find(':', at) - at);
    at = end + 1;
    if (!entries.empty())
      entries += ',';
    entries +=
        R"({"id":)" + aid + R"(,"type":2,"title":"晚风里的猫咪合唱团 )" + aid +
        R"(","cover":"http://i0.hdslb.com/bfs/archive/)" + aid +
        R"(.jpg","intro":"一段简介，说说这支视频。","page":1,"duration":213,)"
        R"("upper":{"mid":3810021,"name":"橘子汽水君","face":"http://i0.hdslb.com/bfs/face/x.jpg","followed":false,"vip_type":0},)"
        R"("attr":0,"cnt_info":{"collect":)" +
        std::to_string(876 + step) + R"(,"play":)" + std::to_string(12890 + 17 * step) +
        R"(,"danmaku":1024,"vt":0,"play_switch":0,"reply":233,"view_text_1":"1.3万","coin":310,"thumb_up":930,"share":12},)"
        R"("link":"bilibili://video/)" +
        aid +
        R"(","ctime":1700000000,"pubtime":1700000000,"fav_time":0,"bvid":"BV1xx411c7mD","season":null,"ogv":null})";
  }
  site::Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  reply.body = R"({"code":0,"message":"0","ttl":1,"data":[)" + entries + "]}";
  return reply;
}

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<std::uint64_t> Aids(int rows) {
  std::vector<std::uint64_t> aids;
  for (int row = 0; row < rows; ++row)
    aids.push_back(200'000 + std::uint64_t(row));
  return aids;
}

size_t Append(char *data, size_t size, size_t count, void *user) {
  static_cast<std::string *>(user)->append(data, size * count);
  return size * count;
}

// Seconds of CPU for one round of `rows` by curl, the best of kRounds.
double CurlRound(const std::string &base, int rows) {
  const std::vector<std::uint64_t> aids = Aids(rows);
  std::vector<std::string> urls;
  for (std::span<const std::uint64_t> batch : SplitIntoBatches(aids))
    urls.push_back(BuildBatchUrl(base, batch));
  CURL *curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    ++g_step;
    const double start = ThreadCpu();
    for (const std::string &url : urls) {
      body.clear();
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_perform(curl);
    }
    best = std::min(best, ThreadCpu() - start);
  }
  curl_easy_cleanup(curl);
  return best;
}

// Seconds of CPU for one round of `rows` as the program runs it, the best of kRounds.
double ProgramRound(int rows, int rounds = kRounds) {
  const std::string dir =
      std::filesystem::temp_directory_path() /
      ("vexmoor-bench-cpu-" + std::to_string(getpid()) + "-" + std::to_string(rows));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  AppSeams seams;
  seams.directory = dir;
  seams.requestGap = std::chrono::milliseconds(0);
  auto app = std::make_unique<VexmoorApp>(CurrentSettings(), seams, /*windowThread=*/false);
  ProgramParts &parts = app->parts();
  parts.history.Open(dir);
  AddVideoTableColumns();
  parts.tableShown = true; // a window's round: each row's growth read for its notes
  for (std::uint64_t aid : Aids(rows))
    parts.list.Append(std::to_string(aid));
  RefreshAllVideos(parts); // the device ids, the connection and the first samples
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    ++g_step;
    const double start = ThreadCpu();
    RefreshAllVideos(parts);
    if (g_each)
      std::printf("%.1f ", (ThreadCpu() - start) / rows * 1e6);
    best = std::min(best, ThreadCpu() - start);
  }
  app.reset();
  VideoTable.Clear();
  std::filesystem::remove_all(dir);
  return best;
}

extern "C" char **environ;

// User and system CPU seconds of `argv` run to its end, its output dropped.
double ChildCpu(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e)
    env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char *> envp, args;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = argv;
  for (std::string &a : argText)
    args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return 0;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The curl tool fetching a round's batch addresses in one run, the best of
// `runs`; `paced`: at the program's pace, a request a second (--rate).
double CurlToolRound(const std::string &base, int rows, bool paced = false, int runs = kRounds) {
  std::vector<std::string> argv{"/usr/bin/curl", "--silent"};
  if (paced)
    argv.insert(argv.end(), {"--rate", "1/s"});
  for (std::span<const std::uint64_t> batch : SplitIntoBatches(Aids(rows)))
    argv.push_back(BuildBatchUrl(base, batch));
  double best = 1e9;
  for (int round = 0; round < runs; ++round) {
    ++g_step;
    best = std::min(best, ChildCpu(argv, {}));
  }
  return best;
}

// The real binary's `--print-table` over a list of `rows` beside it: each run
// a round recorded in the history that the runs before it left; the best of
// three after a first run that made the history.
double BinaryRound(const std::string &base, int rows) {
  const std::string dir =
      std::filesystem::temp_directory_path() /
      ("vexmoor-bench-cpu-binary-" + std::to_string(getpid()) + "-" + std::to_string(rows));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/run");
  std::filesystem::permissions(dir + "/run", std::filesystem::perms::owner_all);
  std::filesystem::copy_file(VEXMOOR_PROGRAM, dir + "/vexmoor");
  std::string list; // the file holds the last row first
  const std::vector<std::uint64_t> aids = Aids(rows);
  for (auto aid = aids.rbegin(); aid != aids.rend(); ++aid)
    list += std::to_string(*aid) + "|";
  std::ofstream(dir + "/zuvure.ini") << list;
  const std::vector<std::string> env{"VEXMOOR_WEB_API=" + base, "XDG_RUNTIME_DIR=" + dir + "/run",
                                     "HOME=" + dir, "VEXMOOR_NOTIFY=0"};
  double best = 1e9;
  for (int run = 0; run < 4; ++run) {
    ++g_step;
    // VEXMOOR_BENCH_WRAPPER: a profiler's command to run the binary's last run under.
    std::vector<std::string> argv{dir + "/vexmoor", "--print-table"};
    if (const char *wrapper = std::getenv("VEXMOOR_BENCH_WRAPPER");
        wrapper != nullptr && run == 3) {
      std::vector<std::string> words;
      const std::string text = wrapper;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
          words.push_back(text.substr(at, end - at));
        at = end + 1;
      }
      argv.insert(argv.begin(), words.begin(), words.end());
    }
    const double cpu = ChildCpu(argv, env);
    if (run > 0)
      best = std::min(best, cpu);
  }
  std::filesystem::remove_all(dir);
  return best;
}

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  using namespace vexmoor;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(proxy);
  site::SiteServer site;
  site.SetKeepAlive(true);
  site.SetHandler(&Answer);
  std::string base = site.Url("");
  setenv("VEXMOOR_INTERFACE", "web", 1);
  setenv("VEXMOOR_WEB_API", base.c_str(), 1);
  setenv("VEXMOOR_PAGE_HOST", "www.example.test", 1);
  setenv("VEXMOOR_ADAPTIVE", "0", 1); // every row every round
  ReloadSettings();
  // --profile [N]: only the program's large rounds, N of them (40), for a profiler.
  if (argc > 1 && std::string_view(argv[1]) == "--profile") {
    g_each = true;
    std::printf("us a row, each round: ");
    const double best = ProgramRound(kLarge, argc > 2 ? std::max(1, std::atoi(argv[2])) : 40);
    std::printf("\nbest: %.1f us a row\n", best / kLarge * 1e6);
    return 0;
  }
  // --binary [ROWS]: only the binary's round of ROWS (1 500), start included.
  if (argc > 1 && std::string_view(argv[1]) == "--binary") {
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : kLarge;
    std::printf("vexmoor --print-table, %d rows: %.1f us a row\n", rows,
                BinaryRound(base, rows) / rows * 1e6);
    return 0;
  }
  const bool processesOnly = argc > 1 && std::string_view(argv[1]) == "--processes";
  if (!processesOnly) {
    const double curl = (CurlRound(base, kLarge) - CurlRound(base, kSmall)) / (kLarge - kSmall);
    const double program = (ProgramRound(kLarge) - ProgramRound(kSmall)) / (kLarge - kSmall);
    std::printf("CPU a row of a round (1 500 rows less 30, best of %d)\n", kRounds);
    std::printf("  curl, the batch replies alone: %8.1f us\n", curl * 1e6);
    std::printf("  the program's round:           %8.1f us  (%.1f times curl's)\n", program * 1e6,
                program / curl);
    std::fflush(stdout);
    if (argc > 1 && std::string_view(argv[1]) == "--threads")
      return 0;
  }
  // Whole processes. The binary keeps the site's pace, a request a second, and
  // a core woken every second runs colder than one kept busy: the curl tool is
  // measured both back to back and at the same pace.
  const double tool =
      (CurlToolRound(base, kLarge) - CurlToolRound(base, kSmall)) / (kLarge - kSmall);
  std::printf("Whole processes (user and system CPU)\n");
  std::printf("  the curl tool, back to back:       %8.1f us\n", tool * 1e6);
  std::fflush(stdout);
  const double pacedTool =
      (CurlToolRound(base, kLarge, true, 3) - CurlToolRound(base, kSmall, true, 3)) /
      (kLarge - kSmall);
  std::printf("  the curl tool, a request a second: %8.1f us\n", pacedTool * 1e6);
  std::fflush(stdout);
  const double binary = (BinaryRound(base, kLarge) - BinaryRound(base, kSmall)) / (kLarge - kSmall);
  std::printf(
      "  vexmoor --print-table:             %8.1f us  (%.1f times curl's back to back, %.1f "
      "times at the same pace)\n",
      binary * 1e6, binary / tool, binary / pacedTool);
  return 0;
}
