// What the program costs while it waits: the real program, empty list, under
// a private Xvfb, nothing happening. For each state of the window it reports
// the CPU time of all its threads as a share of one core, and its wake-ups
// (voluntary context switches of all its threads) per second, over VEXMOOR_IDLE_SECONDS
// (60 unless set). Needs Xvfb and xdotool; minimizing needs a window manager
// (openbox), the compositor rows xcompmgr.
//
//   build/bench/bench_idle                          every state
//   build/bench/bench_idle --benchmark_filter=Shown the shown window only

#include <xcb/xcb.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace std::chrono_literals;

std::string FindProgram(const std::string &name) {
  std::stringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((dir + "/" + name).c_str(), X_OK) == 0)
      return dir + "/" + name;
  return {};
}

// A child process, killed when the object goes; standard output to `out`
// when given (a file descriptor), else to /dev/null.
class Child {
public:
  Child(std::vector<std::string> argv, const std::map<std::string, std::string> &env = {},
        int out = -1) {
    std::vector<std::string> envStrings;
    for (char **e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (env.count(entry.substr(0, entry.find('='))) == 0)
        envStrings.push_back(entry);
    }
    for (const auto &[name, value] : env)
      envStrings.push_back(name + "=" + value);
    std::vector<char *> args, envp;
    for (auto &a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    for (auto &e : envStrings)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
      posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  pid_t pid() const { return m_pid; }
  /// Waits for the end; the exit code, or -1.
  int Wait() {
    int status = 0;
    const pid_t pid = m_pid;
    m_pid = -1;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                           : -1;
  }

private:
  pid_t m_pid = -1;
};

// Runs a program to its end; its standard output.
std::string Run(std::vector<std::string> argv, const std::string &display) {
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  std::string out;
  {
    Child child(std::move(argv), {{"DISPLAY", display}}, fds[1]);
    close(fds[1]);
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      out.append(buffer, std::size_t(n));
    child.Wait();
  }
  close(fds[0]);
  return out;
}

// CPU time (ns) and context switches of every thread seen so far; threads
// that end keep their last figures, so nothing is lost when one exits.
struct Usage {
  std::map<std::string, std::pair<long long, long long>> threads;
  void Sample(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(dir, error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      long long ns = 0;
      if (!(schedstat >> ns))
        continue;
      std::ifstream status(task.path() / "status");
      long long switches = 0;
      for (std::string line; std::getline(status, line);)
        // Sleeps ended by a wake-up; preemptions by a busy machine are not counted.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
          switches += std::atoll(line.substr(line.find(':') + 1).c_str());
      threads[task.path().filename().string()] = {ns, switches};
    }
  }
  long long Cpu() const {
    long long sum = 0;
    for (const auto &[tid, value] : threads)
      sum += value.first;
    return sum;
  }
  long long Switches() const {
    long long sum = 0;
    for (const auto &[tid, value] : threads)
      sum += value.second;
    return sum;
  }
};

enum class State { Shown, Minimized, Unmapped, Covered };

void Idle(benchmark::State &state, State windowState) {
  const bool compositor = state.range(0) != 0;
  const std::string xvfb = FindProgram("Xvfb"), xdotool = FindProgram("xdotool");
  const std::string wm = FindProgram("openbox"), xcompmgr = FindProgram("xcompmgr");
  if (xvfb.empty() || xdotool.empty() || (windowState == State::Minimized && wm.empty()) ||
      (compositor && xcompmgr.empty())) {
    state.SkipWithError("needs Xvfb, xdotool, openbox (minimized) and xcompmgr (compositor)");
    return;
  }
  const char *secondsText = std::getenv("VEXMOOR_IDLE_SECONDS");
  const int seconds =
      secondsText != nullptr && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : 60;
  for (auto _ : state) {
    // Xvfb picks a free display and writes its number.
    int fds[2];
    if (pipe(fds) != 0)
      return;
    Child server({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                  "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    const std::string display = ":" + number;
    std::optional<Child> manager, composite;
    if (windowState == State::Minimized)
      manager.emplace(std::vector<std::string>{wm},
                      std::map<std::string, std::string>{{"DISPLAY", display}});
    if (compositor)
      composite.emplace(std::vector<std::string>{xcompmgr},
                        std::map<std::string, std::string>{{"DISPLAY", display}});
    std::this_thread::sleep_for(1s);

    // The program beside an empty watch list (it lives beside the executable).
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vexmoor-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(VEXMOOR_PROGRAM, dir / "vexmoor",
                               std::filesystem::copy_options::overwrite_existing);
    Child program({(dir / "vexmoor").string()},
                  {{"DISPLAY", display}, {"VEXMOOR_API_HOST", "127.0.0.1:9"}});
    std::string window;
    for (int i = 0; i < 300 && window.empty(); ++i) {
      window = Run({xdotool, "search", "--onlyvisible", "--name", "^Vexmoor$"}, display);
      window = window.substr(0, window.find('\n'));
      if (window.empty())
        std::this_thread::sleep_for(100ms);
    }
    if (window.empty()) {
      state.SkipWithError("the window never showed");
      std::filesystem::remove_all(dir);
      return;
    }
    // The opening effect, and the edit box's caret blinking its first 10 s.
    std::this_thread::sleep_for(12s);

    xcb_connection_t *cover = nullptr;
    switch (windowState) {
    case State::Shown:
      break;
    case State::Minimized:
      Run({xdotool, "windowminimize", window}, display);
      break;
    case State::Unmapped:
      Run({xdotool, "windowunmap", window}, display);
      break;
    case State::Covered: {
      // An opaque window over the whole screen.
      cover = xcb_connect(display.c_str(), nullptr);
      xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(cover)).data;
      const xcb_window_t id = xcb_generate_id(cover);
      const uint32_t values[] = {screen->black_pixel, 1};
      xcb_create_window(cover, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0,
                        screen->width_in_pixels, screen->height_in_pixels, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_map_window(cover, id);
      xcb_flush(cover);
      break;
    }
    }
    std::this_thread::sleep_for(1s);

    Usage start, now, serverStart, serverNow;
    start.Sample(program.pid());
    serverStart.Sample(server.pid());
    now = start;
    serverNow = serverStart;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds; ++i) {
      std::this_thread::sleep_until(begin + std::chrono::seconds(i + 1));
      now.Sample(program.pid());
    }
    serverNow.Sample(server.pid());
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(elapsed);
    state.counters["cpu_pct"] = double(now.Cpu() - start.Cpu()) / 1e9 / elapsed * 100;
    state.counters["wakeups_per_s"] = double(now.Switches() - start.Switches()) / elapsed;
    state.counters["xvfb_cpu_pct"] =
        double(serverNow.Cpu() - serverStart.Cpu()) / 1e9 / elapsed * 100;
    if (cover != nullptr)
      xcb_disconnect(cover);
    std::filesystem::remove_all(dir);
  }
}

void BM_IdleShown(benchmark::State &state) { Idle(state, State::Shown); }
void BM_IdleMinimized(benchmark::State &state) { Idle(state, State::Minimized); }
void BM_IdleUnmapped(benchmark::State &state) { Idle(state, State::Unmapped); }
void BM_IdleCovered(benchmark::State &state) { Idle(state, State::Covered); }

// One timed run of each; the argument: 1 with a compositing manager
// (xcompmgr), 0 without.
void WithoutCompositor(benchmark::internal::Benchmark *b) {
  b->ArgName("compositor")->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}
void WithAndWithoutCompositor(benchmark::internal::Benchmark *b) {
  WithoutCompositor(b);
  b->Arg(1);
}

BENCHMARK(BM_IdleShown)->Apply(WithAndWithoutCompositor);
BENCHMARK(BM_IdleMinimized)->Apply(WithAndWithoutCompositor);
BENCHMARK(BM_IdleUnmapped)->Apply(WithoutCompositor);
BENCHMARK(BM_IdleCovered)->Apply(WithAndWithoutCompositor);

} // namespace

BENCHMARK_MAIN();
