/*
 * Reads the program's arguments and carries out the one action they choose, or opens the window.
 * The arguments are first gathered into flags, then tested in a fixed order, and the first action
 * that applies returns its exit status. Commands that need no window return before the display is
 * checked and the Qt application is made. A window on a local list first claims that list, and
 * either asks the site itself or follows the collector that holds the claim; a window on a team's
 * database makes no claim.
 */
#include "app/command_line.h"

#include "app/history_commands.h"
#include "app/identity.h"
#include "app/list_options.h"
#include "app/settings_file.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/team_commands.h"
#include "app/tray.h"
#include "app/vexmoor_app.h"
#include "app/window_settings.h"
#include "history/history.h"
#include "pack/application.h"
#include "pack/loop.h"
#include "pack/palette_colours.h"
#include "pack/warm_up.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "video/device_id.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"
#include "window/outcome_texts.h"
#include "window/refresh_status.h"
#include "window/texts.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace vexmoor {

namespace {

// Printed on standard output for --help and on standard error after an option that is not known. A
// new option needs its text here as well as its branch in the loop of VexmoorMain.
constexpr const char *kUsage =
    "Usage: vexmoor [--minimized | --print-table | --where |\n"
    "                --export-history [--daily] [AV...] | --export-history --uploader MID |\n"
    "                --history AV | --history UID:MID | --collect |\n"
    "                --status | --add TEXT | --remove AV | --copy-history ADDRESS |\n"
    "                --help | --version]\n"
    "\n"
    "Keeps a watch list of Bilibili videos and shows their latest figures.\n"
    "The list is kept in zuvure.ini beside the executable when it is already\n"
    "there or that directory can be written; otherwise (an installed copy) in\n"
    "$XDG_DATA_HOME/vexmoor/ (by default ~/.local/share/vexmoor/). Every\n"
    "figure seen is kept in vexmoor-history.sqlite3 beside the list.\n"
    "\n"
    "  --minimized    start in the tray, the window not shown (minimized when\n"
    "                 the desktop has no tray)\n"
    "  --print-table  load and query the watch list, print the table as\n"
    "                 tab-separated UTF-8 and exit (no window, list not written)\n"
    "  --where        print the path of the watch-list file and exit\n"
    "  --export-history [AV...]\n"
    "                 print the kept figures of the given videos (all when none\n"
    "                 are given) as CSV in UTF-8\n"
    "  --export-history --daily [AV...]\n"
    "                 print each day's increments instead (the site's day, China\n"
    "                 Standard Time): av,date,plays,...,likes,shares\n"
    "  --history AV   print a video's latest figures and their growth over\n"
    "                 1 hour, 24 hours, 7 days and 30 days (首次记录以来: since\n"
    "                 the first sample, for spans longer than the history), with\n"
    "                 今日 and 昨日 lines (today's and yesterday's increments);\n"
    "                 AV as the edit box takes it: 170001, av170001, a BV id or\n"
    "                 a video address\n"
    "  --collect      record the rounds without a window (no display needed):\n"
    "                 one line on standard error a round; SIGTERM or SIGINT\n"
    "                 ends it with the list saved. While a window asks for the\n"
    "                 list it waits, and takes over when the window ends\n"
    "  --status       print who asks the site for the list (窗口, 收集器 or\n"
    "                 无), the last and next round, a pause and the last failure\n"
    "  --add TEXT     add a video (anything the edit box takes), through the\n"
    "                 window or collector that asks for the list, or on the file\n"
    "  --remove AV    remove a video from the list the same way\n"
    "  --export-history --uploader MID\n"
    "                 print a followed uploader's kept follower counts as CSV\n"
    "                 (mid,time,last_seen,followers,following,name; 'all' for all)\n"
    "  --history UID:MID\n"
    "                 print an uploader's latest followers and their growth\n"
    "  --copy-history ADDRESS\n"
    "                 copy the history and the list into a team's PostgreSQL\n"
    "                 database (postgresql://…); run again, it copies nothing twice\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Environment: VEXMOOR_INTERFACE (web, the default, or xml), VEXMOOR_WEB_API,\n"
    "VEXMOOR_SHORT_LINK_BASE, VEXMOOR_TICKET_KEY (web); VEXMOOR_API_HOST,\n"
    "VEXMOOR_APP_KEY (xml);\n"
    "VEXMOOR_PAGE_HOST; VEXMOOR_NOTIFY=0 turns off the desktop notifications of\n"
    "milestones; CURL_CA_BUNDLE or SSL_CERT_FILE for HTTPS certificates;\n"
    "VEXMOOR_REFRESH_SECONDS (30 to 86400, default 60: from one round's start to\n"
    "the next, web); VEXMOOR_MAX_WAIT_MINUTES (1 to 120, default 30: the longest\n"
    "wait of a row whose figures do not move, web); VEXMOOR_ADAPTIVE=0 asks every\n"
    "row every round (web); VEXMOOR_COOKIES=FILE (web: a Netscape cookies file with your\n"
    "login, exported from the browser, read only; it is a credential, keep it 0600);\n"
    "VEXMOOR_PALETTE (system, light or dark). The settings dialog (Ctrl+, or the\n"
    "tray's menu) keeps its choices in vexmoor-settings.ini beside the list; a\n"
    "variable that is set wins for that run. VEXMOOR_UPLOADER_MINUTES (5 to 1440,\n"
    "default 30: how often each followed uploader is checked);\n"
    "VEXMOOR_UPLOADER_FIRST_VIDEOS (0 to 30, default 10: the newest videos a first\n"
    "follow adds). VEXMOOR_HISTORY=postgresql://… keeps the history and the list\n"
    "in a team's PostgreSQL database, shared by every collector and window on it\n"
    "(--collect, --status, --add and --remove act there).\n";

// What a later start on the same list asks of this one: the window to the front.
void ComeForward() {
  // A window hidden in the tray is not visible either, so the tray is asked too: only a window
  // that is neither shown nor in the tray counts as still starting.
  QWidget *window = MainWindow.widget();
  if (window == nullptr || (!window->isVisible() && !MainWindowInTray()))
    return; // still starting: it shows itself once the first refresh is over
  // Clears the minimized bit alone, so a window that was maximized comes back maximized.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

// One line a row that brought no figures, on standard error; the rows a
// refusal or a site that did not answer left unasked share one line.
void TellUnrefreshedRows(const VideoList &list) {
  // Sorts the rows into three kinds: those with a reason of their own get a line each, those
  // stopped by a refusal, a missing reply or a TLS failure are only counted, and the rest are
  // passed over. With 40 rows, 3 of them unknown and 12 refused, that makes three lines and then
  // one that gives 40 and 12.
  int stopped = 0;
  std::int64_t retryAt = 0;
  QueryFailure stop;
  for (const VideoRow &row : list.Rows()) {
    std::string why;
    const FailureKind kind = row.failure.kind;
    if (row.state == RowState::kUnknown) {
      why = HiddenReasonText(row.unknownCode, row.unknownMessage);
    } else if (row.state == RowState::kNotRefreshed &&
               (kind == FailureKind::kRefused || kind == FailureKind::kNoReply ||
                kind == FailureKind::kTls)) {
      ++stopped;
      // Each stopped row overwrites the one before, so the shared line gives the failure and the
      // retry time of the last such row in the list.
      stop = row.failure;
      retryAt = row.retryAt;
      continue;
    } else if (row.state == RowState::kNotRefreshed) {
      why = FailureReason(row.failure);
    } else {
      continue;
    }
    // The entry and the reason are in code page 936. They become UTF-8 first and are escaped after
    // that, so that the escaping works on the text the terminal will get.
    std::fprintf(stderr, "vexmoor: %s: %s\n", EscapeControls(Cp936ToUtf8(row.entry)).c_str(),
                 EscapeControls(Cp936ToUtf8(why)).c_str());
  }
  if (stopped > 0)
    std::fprintf(stderr, "vexmoor: %s%s%d%s%d%s\n",
                 EscapeControls(Cp936ToUtf8(FailureReason(stop, retryAt))).c_str(),
                 texts::kRefusedRowsOf, list.Count(), texts::kRefusedRowsHave, stopped,
                 texts::kRefusedRowsEnd);
}

// "正在刷新 n / N" on one line of a terminal, rewritten as rows come back
// (at most ten times a second), so that a long round is not silence.
class TerminalProgress {
public:
  // Hooks into the progress callback only when standard error is a terminal; redirected to a file,
  // the output gets no rewritten lines. The callback holds `this`, which is why the class cannot
  // be copied and why the destructor must clear it. `parts` has to outlive this object.
  explicit TerminalProgress(ProgramParts &parts) : m_parts(parts) {
    if (isatty(STDERR_FILENO) == 0)
      return;
    m_parts.progress = [this](int done, int total) { Tell(done, total); };
  }
  ~TerminalProgress() {
    m_parts.progress = {};
    // Return to the start of the line and erase it, but only if something was drawn there.
    if (m_shown)
      std::fputs("\r\033[K", stderr);
  }
  TerminalProgress(const TerminalProgress &) = delete;
  TerminalProgress &operator=(const TerminalProgress &) = delete;

private:
  void Tell(int done, int total) {
    const auto now = std::chrono::steady_clock::now();
    // The first call and the one that completes the round are always drawn. In between, a call 40
    // ms after the last drawing is dropped and one after 100 ms is drawn; without the test on
    // `done` the line could stop short of the final count.
    if (m_shown && done < total && now - m_last < std::chrono::milliseconds(100))
      return;
    m_last = now;
    m_shown = true;
    // The words come from the status line that the window code keeps; `done` and `total` only
    // decide whether to draw.
    const std::string line = Cp936ToUtf8(RefreshStatusLine.Text());
    std::fprintf(stderr, "\r\033[K%s", EscapeControls(line).c_str());
    std::fflush(stderr);
  }
  ProgramParts &m_parts;
  std::chrono::steady_clock::time_point m_last;
  bool m_shown = false;
};

} // namespace

// Runs one whole round, then prints the table from the rows it left. `out` receives the table
// alone, while progress and failures go to standard error, so the output can be piped. The list
// file is not saved here.
int PrintTable(std::FILE *out, SiteSettings settings, const AppSeams &seams) {
  // The round runs here, on this thread: there is no loop to come back to.
  VexmoorApp app(std::move(settings), seams, /*windowThread=*/false);
  ProgramParts &parts = app.parts();
  parts.history.Open(parts.directory, history::StoreOptions::ForOneRound());
  {
    // The inner block ends the progress display before anything else is printed: its destructor
    // erases the line that the messages about failed rows would otherwise be appended to.
    const TerminalProgress progress(parts);
    LoadWatchList(parts);
  }
  parts.history.Close();
  std::string text;
  for (int column = 1; column <= kVideoColumns; ++column) {
    if (column > 1)
      text += '\t';
    // Columns count from 1, as CellText takes them, but the array of titles counts from 0.
    AppendEscapedControls(text, Cp936ToUtf8(*texts::kColumnTitles[column - 1]));
  }
  text += '\n';
  for (const VideoRow &row : parts.list.Rows()) {
    for (int column = 1; column <= kVideoColumns; ++column) {
      if (column > 1)
        text += '\t';
      AppendEscapedControls(text, CellText(row, column));
    }
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), out);
  TellUnrefreshedRows(parts.list);
  // A flush that fails is reported as exit status 1. Rows that brought no figures do not change
  // the status.
  return std::fflush(out) == 0 ? 0 : 1;
}

// Returns 0 when the action is done or another window was told to come forward, 1 when there is no
// display or the running window cannot be reached, and 2 for an option that is not known; the
// other actions return their own status. The out-of-memory handler is installed first, so that it
// covers the reading of the arguments too.
int VexmoorMain(int argc, char **argv, const AppSeams &seams) {
  pack::InstallOutOfMemoryHandler(VexmoorOutOfMemoryNotice());
  // Every argument is read before any acts, so that an unknown one beside a
  // known one is refused rather than ignored.
  bool printTable = false;
  bool where = false;
  bool collect = false;
  bool status = false;
  const char *add = nullptr;
  const char *remove = nullptr;
  const char *copyTo = nullptr;
  bool minimized = false;
  // Index of the history option; 0 can mean "none" because argv[0] is the program's name.
  int historyAt = 0;
  // --help and --version act as soon as they are met, so an unknown option after them goes
  // unnoticed. A history option ends the loop, as the arguments behind it are read by
  // RunHistoryOption.
  for (int i = 1; i < argc && historyAt == 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vexmoor %s\n", VEXMOOR_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--where") == 0) {
      where = true;
    } else if (IsHistoryOption(argv[i])) {
      historyAt = i; // what follows is the history option's own
    } else if (std::strcmp(argv[i], "--print-table") == 0) {
      printTable = true;
    } else if (std::strcmp(argv[i], "--collect") == 0) {
      collect = true;
    } else if (std::strcmp(argv[i], "--status") == 0) {
      status = true;
    } else if ((std::strcmp(argv[i], "--add") == 0 || std::strcmp(argv[i], "--remove") == 0) &&
               i + 1 < argc) {
      (argv[i][2] == 'a' ? add : remove) = argv[i + 1];
      // Steps over the value just taken. The character at index 2, right after the two dashes,
      // tells --add from --remove; if either option is repeated, its last value counts.
      ++i;
    } else if (std::strcmp(argv[i], "--copy-history") == 0 && i + 1 < argc) {
      copyTo = argv[++i];
    } else if (std::strcmp(argv[i], "--minimized") == 0) {
      minimized = true;
    } else {
      // --add, --remove or --copy-history as the last argument has no value, fails its test above
      // and ends up here as well.
      std::fprintf(stderr, "vexmoor: %s'%s'\n\n%s", texts::kUnknownOption,
                   EscapeControls(argv[i]).c_str(), kUsage);
      return 2;
    }
  }
  // From here on the order of the tests decides between options given together: --status with
  // --collect prints the status and collects nothing.
  if (where) {
    std::printf("%s/%s\n", EscapeControls(WatchListDirectory()).c_str(), kWatchListFileName);
    return 0;
  }
  // The option itself becomes the first argument handed on: for "vexmoor --history 170001" the
  // index is 1, and the callee gets a count of 2, starting at "--history".
  if (historyAt != 0)
    return RunHistoryOption(argc - historyAt, argv + historyAt);
  // The settings file beside the list, under the environment's variables.
  const std::string directory = seams.directory.empty() ? WatchListDirectory() : seams.directory;
  const StoredSettings stored = LoadStoredSettings(directory);
  if (printTable)
    return PrintTable(stdout, SiteSettingsForRun(stored), seams);
  if (copyTo != nullptr)
    return CopyHistoryTo(copyTo, seams);
  // A team's shared list: the commands act on it in the database.
  if (const SiteSettings team = SiteSettingsForRun(stored); !team.history.empty()) {
    // Same order as for a local list further down. Without any of these commands control falls
    // through to the window, which tests for a team again.
    if (status)
      return PrintTeamStatus(team, seams.clock.value_or(Clock()));
    if (add != nullptr || remove != nullptr)
      return ChangeTeamList(team, add != nullptr, add != nullptr ? add : remove);
    if (collect)
      return RunTeamCollect(team, seams);
  }
  if (status)
    return PrintAskerStatus(argc, argv, seams);
  if (add != nullptr || remove != nullptr)
    return ChangeListFromCommandLine(argc, argv, add != nullptr, add != nullptr ? add : remove,
                                     seams);
  // Has to stay above the display check, as a collector runs without a display.
  if (collect)
    return RunCollector(argc, argv, seams);

  // Without any display Qt would abort with a core dump; say what to do instead.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("QT_QPA_PLATFORM") == nullptr) {
    // One of the three variables is enough. QT_QPA_PLATFORM counts because it can choose a Qt
    // platform that needs no display, such as "offscreen".
    std::fprintf(stderr, "vexmoor: %s\n", texts::kNoDisplay);
    return 1;
  }

  pack::StartFontWarmUp();
  pack::Application application(argc, argv);
  pack::ApplyPalette(PaletteForRun(stored));
  // Set before either call of StartUp, since the team's branch below returns on its own.
  SetStartMinimized(minimized);
  if (const SiteSettings team = SiteSettingsForRun(stored); !team.history.empty()) {
    // A team's shared list: every window on it is a viewer, on any machine.
    pack::StartImageWarmUp({QString::fromUtf8(kBackgroundImage), QString::fromUtf8(kLogoImage)});
    // The empty claim carries no list path, no socket to follow and no held instance, so nothing
    // is locked on this machine and several such windows can be open at once.
    const int code = StartUp(team, seams, WindowClaim{});
    // Runs while `application` still exists; it is destroyed when this function returns, and Qt
    // widgets must not outlive it.
    DestroyControlWindows();
    return code;
  }
  // One window a list: two would each save their own rows over the other's.
  const std::string listPath = directory + "/" + kWatchListFileName;
  // `claim` stays in this scope until the function returns, so the list remains claimed for as
  // long as StartUp runs. Of the four outcomes, two end the program here and two go on to a
  // window: the claim was taken, or a collector holds it.
  SingleInstance::Result claim = SingleInstance::Claim(listPath);
  if (claim.outcome == SingleInstance::Outcome::kOtherRunningNotified)
    return 0;
  if (claim.outcome == SingleInstance::Outcome::kOtherRunningUnreachable) {
    std::fprintf(stderr, "vexmoor: a window on this list is already open: %s\n",
                 claim.detail.c_str());
    return 1;
  }
  // The path and the callback are filled in for both kinds of window. One that follows a collector
  // needs them later: when the collector goes, OnAskerGone takes the claim with this path and
  // registers this callback on it.
  WindowClaim window;
  window.listPath = listPath;
  window.comeForward = &ComeForward;
  if (claim.outcome == SingleInstance::Outcome::kAskerRuns) {
    // A collector records this list: the window follows it.
    window.followSocket = SingleInstance::SocketPath(listPath);
  } else {
    // A claim can succeed and still carry a message; it is printed and the start goes on.
    if (!claim.detail.empty())
      std::fprintf(stderr, "vexmoor: %s\n", claim.detail.c_str());
    // Registered before StartUp, so a request can come before there is a window; ComeForward then
    // returns without doing anything.
    claim.instance->OnActivateRequest(&ComeForward);
    // A plain pointer: `claim` keeps the ownership and outlives the call of StartUp that uses it.
    window.held = claim.instance.get();
    // What a killed save left behind; no other copy writes this list now.
    RemoveStaleTemporaries(listPath);
    // The path was joined with a '/' above, so rfind finds one and this gives the list's directory
    // back. The leftovers are removed only in this branch, because beside a collector another
    // process may be in the middle of a save.
    const std::string listDirectory = listPath.substr(0, listPath.rfind('/'));
    RemoveStaleTemporaries(listDirectory + "/" + kWindowSettingsFileName);
    RemoveStaleTemporaries(listDirectory + "/" + kDeviceCookieFileName);
  }
  pack::StartImageWarmUp({QString::fromUtf8(kBackgroundImage), QString::fromUtf8(kLogoImage)});
  const int code = StartUp(SiteSettingsForRun(stored), seams, std::move(window));
  // As in the team's branch, this comes before `application` is destroyed, and also before `claim`
  // lets go of the list.
  DestroyControlWindows();
  return code;
}

} // namespace vexmoor
