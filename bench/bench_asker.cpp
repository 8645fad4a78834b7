// One asker a list. With 2 000 rows and a round in progress (the site's own
// one-second pacing): the time from Delete to the rows gone, and from "添加"
// to the add's query on the wire. Then the collector's memory and CPU over
// rounds of 1 000 rows beside the window's, each a real process on a list of
// its own against the same loopback site (VEXMOOR_BENCH_SECONDS long, 150 s
// by default, at the shortest interval the program takes, 30 s).

#include "app/startup.h"
#include "app/vexmoor_app.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "video/site_settings.h"
#include "watchlist/mouse_commands.h"
#include "watchlist/table_commands.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/texts.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this; Spawn copies the children's environment from it.
extern char **environ;

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Row i of the lists here is video kFirstAid + i, so row 0 is 300001 and row 1999 is 302000.
constexpr int kFirstAid = 300001;

// A sample site of `count` videos, kept-open connections.
site::SiteServer &Site(int count) {
  // Runs on the first call only, so the first caller's count decides how many videos the site has;
  // a later call with another count gets the same server.
  static site::SiteServer *server = [count] {
    std::vector<site::SampleVideo> videos;
    for (int i = 0; i < count; ++i) {
      site::SampleVideo video;
      video.id = std::to_string(kFirstAid + i);
      video.tid = "21";
      video.typeName = "日常";
      video.title = "第" + std::to_string(i) + "支视频";
      video.author = "作者" + std::to_string(i % 37);
      video.mid = std::to_string(9000 + i);
      video.play = 1000 + i;
      videos.push_back(video);
    }
    site::SampleSiteOptions options;
    options.keepAlive = true;
    // Static, so the handler below can use it without a capture and it outlives this initialiser.
    static site::SampleSite sample(std::move(videos), options);
    auto *s = new site::SiteServer;
    s->SetKeepAlive(true);
    s->SetHandler([](const site::Request &request) { return sample.Answer(request); });
    // A client that honours these variables would send the loopback requests to the proxy. The
    // spawned programs copy this environment, so they are covered as well.
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(proxy);
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", s->Url("").c_str(), 1);
    setenv("VEXMOOR_SHORT_LINK_BASE", s->Url("").c_str(), 1);
    ReloadSettings();
    return s;
  }();
  return *server;
}

// The process id keeps runs at the same time apart. Anything left under the same name is deleted
// first, so no old list or history is read.
std::string FreshDirectory(const char *name) {
  const std::string dir =
      fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The window's parts with 2 000 rows, a round of them on its way.
struct RoundInProgress {
  explicit RoundInProgress(const std::string &dir) {
    // Has to come first: it sets the interface and address that CurrentSettings hands to the app
    // below.
    Site(2000);
    AppSeams seams;
    seams.directory = dir;
    app = std::make_unique<VexmoorApp>(CurrentSettings(), seams, /*windowThread=*/true);
    ProgramParts &parts = app->parts();
    parts.history.Open(dir);
    MainWindow.Create(texts::kCaption, 800, 500);
    AvNumberEdit.Create(MainWindow, 120, 55, 200, 40, {texts::kUiFont, 20}, 0);
    VideoTable.Create(MainWindow, 30, 130, 740, 340);
    AddVideoTableColumns();
    MainWindow.Show(0);
    for (int row = 0; row < 2000; ++row)
      parts.list.Append(std::to_string(kFirstAid + row));
    VideoTable.Redraw();
    // Returns with the round still running. seams.requestGap is left at its default here, so the
    // pacing between requests stays in force and the round lasts long enough to be measured
    // against.
    RefreshAllVideos(parts);
    // Its first batch answered: the round is under way, paced.
    while (parts.list.Row(0).state == RowState::kNew)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  ~RoundInProgress() {
    // The round may still be on its way, so it is cancelled before the app is destroyed, and the
    // windows go after the app that uses them.
    app->parts().Cancel();
    app.reset();
    DestroyControlWindows();
  }
  std::unique_ptr<VexmoorApp> app;
};

void BM_DeleteDuringARound(benchmark::State &state) {
  const std::string dir = FreshDirectory("vexmoor-bench-delete");
  {
    RoundInProgress round(dir);
    ProgramParts &parts = round.app->parts();
    for (auto _ : state) {
      VideoTable.SelectRow(1000);
      // Adds row 1500 to the selection without the rows between, so two rows are deleted and the
      // check below expects before - 2.
      VideoTable.ExtendSelection(1500, false);
      const int before = parts.list.Count();
      DeleteSelectedVideo(parts);
      QCoreApplication::processEvents(); // the table repainted
      // A sample counts only if both rows are gone after one pass of events and the round is still
      // running; a delete that waited for the round's end would fail here.
      if (parts.list.Count() != before - 2 || !parts.refreshing)
        state.SkipWithError("the rows did not go at once, or the round ended");
      state.PauseTiming();
      // Puts the two rows back with the clock stopped, so each pass deletes from a list of the
      // same size.
      UndoLastDelete(parts);
      state.ResumeTiming();
    }
  }
  fs::remove_all(dir);
}
// With a count chosen by the library the loop could outlast the round and fail the check on
// parts.refreshing.
BENCHMARK(BM_DeleteDuringARound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AddDuringARound(benchmark::State &state) {
  const std::string dir = FreshDirectory("vexmoor-bench-add-round");
  site::SiteServer &site = Site(2000);
  {
    RoundInProgress round(dir);
    ProgramParts &parts = round.app->parts();
    int added = 0;
    for (auto _ : state) {
      // Each pass takes another video, from 301991 down to 301984 over the eight passes.
      const std::string aid = std::to_string(kFirstAid + 1990 - added++);
      // The row is taken out first, so that the add asks the site for it.
      state.PauseTiming();
      // Looked up by its text and not by a computed index, since the removals and adds of earlier
      // passes shift the rows.
      for (int i = 0; i < parts.list.Count(); ++i)
        if (parts.list.Row(i).entry == aid) {
          parts.list.Remove(i);
          break;
        }
      // Only requests logged after this point are searched, so an earlier query for the same video
      // cannot end the wait.
      const std::size_t seen = site.RequestCount();
      state.ResumeTiming();
      AvNumberEdit.SetText(aid);
      AddVideo(parts);
      // Looks for a view query with this very aid. The round's own requests go to the same log and
      // must not be taken for the add's.
      const auto asked = [&] {
        const std::vector<site::Request> requests = site.Requests();
        for (std::size_t i = seen; i < requests.size(); ++i)
          if (requests[i].path == "/x/web-interface/view" &&
              requests[i].QueryValue("aid").value_or("") == aid)
            return true;
        return false;
      };
      // Handles what is pending, for 5 ms at most, then looks at the log again. Waiting for more
      // events could sleep on past the moment the query reaches the site.
      while (!asked())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      state.PauseTiming();
      // The answer is awaited with the clock stopped: the figure ends at the query's arrival, and
      // no add runs over into the next pass.
      while (parts.addsPending != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (!parts.refreshing)
        state.SkipWithError("the round ended before the add");
      state.ResumeTiming();
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_AddDuringARound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Resident memory at its peak (KiB) and CPU seconds of a process so far.
struct Usage {
  long peakKiB = 0;
  double cpuSeconds = 0;
};

// Reads Linux's /proc, so the process must not have been reaped yet. A file that cannot be read
// leaves the peak at 0. From a line "VmHWM:   51200 kB" std::stol skips the blanks and stops after
// 51200.
Usage UsageOf(pid_t pid) {
  Usage usage;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      usage.peakKiB = std::stol(line.substr(6));
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The second field is the command name in brackets and may itself hold spaces or brackets.
  // Cutting after the last ')' and the blank behind it leaves field 3 as the first one.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  // Counts fields as proc(5) does: 14 is the user time and 15 the system time, both in clock
  // ticks. With 100 ticks a second, 200 and 50 make 2.5 s.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15)
      ticks += std::stoll(field);
  usage.cpuSeconds = double(ticks) / double(sysconf(_SC_CLK_TCK));
  return usage;
}

// Starts the program and returns at once; the caller has to end the process and wait for it.
pid_t Spawn(const std::string &binary, const std::vector<std::string> &args,
            const std::vector<std::string> &extraEnv) {
  std::vector<std::string> env;
  // The display settings of this process are dropped, so a child has a Qt platform only if
  // extraEnv names one.
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char *> envp;
  // The pointers lead into the strings of env, so env must not change from here until posix_spawn
  // has returned. The same holds for argvText and argv, and both arrays must end in a null
  // pointer.
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvText{binary};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The children's output and errors are thrown away, so they do not mix with the benchmark's
  // report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void BM_CollectorBesideTheWindow(benchmark::State &state) {
  site::SiteServer &site = Site(2000);
  const char *secondsText = std::getenv("VEXMOOR_BENCH_SECONDS");
  const int seconds = secondsText != nullptr ? std::atoi(secondsText) : 150;
  const std::string root = FreshDirectory("vexmoor-bench-asker");
  // The list beside each copy of the binary: two lists, two askers.
  std::string list;
  // Written from 301000 down to 300001, with a "|" after each id, the last one too.
  for (int row = 999; row >= 0; --row)
    list += std::to_string(kFirstAid + row) + "|";
  std::vector<std::string> common{"VEXMOOR_INTERFACE=web", "VEXMOOR_WEB_API=" + site.Url(""),
                                  "VEXMOOR_SHORT_LINK_BASE=" + site.Url(""),
                                  "VEXMOOR_REFRESH_SECONDS=30", "VEXMOOR_NOTIFY=0"};
  pid_t pids[2];
  for (int side = 0; side < 2; ++side) {
    const std::string dir = root + (side == 0 ? "/collector" : "/window");
    fs::create_directories(dir + "/run");
    // The XDG rules ask for a runtime directory that only its owner can enter. Each side has its
    // own, so the two programs share nothing there.
    fs::permissions(dir + "/run", fs::perms::owner_all);
    fs::copy_file(VEXMOOR_PROGRAM, dir + "/vexmoor");
    std::ofstream(dir + "/zuvure.ini") << list;
    std::vector<std::string> env = common;
    env.push_back("XDG_RUNTIME_DIR=" + dir + "/run");
    // Spawn has removed the platform and the display, so only the window side gets a platform
    // back; the collector runs with neither.
    if (side == 1)
      env.push_back("QT_QPA_PLATFORM=offscreen");
    pids[side] =
        Spawn(dir + "/vexmoor",
              side == 0 ? std::vector<std::string>{"--collect"} : std::vector<std::string>{}, env);
  }
  Usage usage[2];
  for (auto _ : state) {
    // Both programs are already running when the sleep begins, so they are measured over the same
    // stretch of time, their start included.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (int side = 0; side < 2; ++side)
      usage[side] = UsageOf(pids[side]);
  }
  for (pid_t pid : pids) {
    // Both are waited for before the directory holding their files is removed.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // 51200 KiB come out as 50 MiB.
  state.counters["collector_peak_MiB"] = double(usage[0].peakKiB) / 1024;
  state.counters["collector_cpu_s"] = usage[0].cpuSeconds;
  state.counters["window_peak_MiB"] = double(usage[1].peakKiB) / 1024;
  state.counters["window_cpu_s"] = usage[1].cpuSeconds;
  state.counters["seconds"] = seconds;
  fs::remove_all(root);
}
BENCHMARK(BM_CollectorBesideTheWindow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  // Chosen before QApplication is built, and only if the environment names no platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
