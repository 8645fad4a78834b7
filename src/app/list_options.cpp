/*
 * Runs the command-line work on a watch list, which one process at a time may claim. The collector
 * takes the claim, or polls until a window frees it, and then records rounds. The status command
 * only probes the lock and questions its holder over a socket. An add or remove changes the file
 * itself when it gets the lock, and otherwise sends the request to the holder. Both ways end in a
 * ClaimMessage of the same shape, so one function prints the outcome and picks the exit code.
 */
#include "app/list_options.h"

#include "app/asker_service.h"
#include "app/claim_client.h"
#include "app/keep_list.h"
#include "app/settings_file.h"
#include "app/single_instance.h"
#include "history/history.h"
#include "platform/codepage.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "platform/terminal_text.h"
#include "video/device_id.h"
#include "watchlist/mouse_commands.h"
#include "watchlist/video_commands.h"
#include "watchlist/watch_list.h"
#include "window/asker_texts.h"
#include "window/refresh_status.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace vexmoor {

namespace {

// An empty directory in the seams means the default one. The slash joined in here is what lets
// RunCollector cut the directory off again with rfind('/').
std::string ListPathOf(const AppSeams &seams) {
  return (seams.directory.empty() ? WatchListDirectory() : seams.directory) + "/" +
         kWatchListFileName;
}

// Local date and time, as the status prints them.
std::string DateTimeText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // The format gives 19 characters for a four-digit year, so 32 bytes leave room for the
  // terminating null.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Any role but these two, an empty one included, reads as nobody asking.
const char *RoleText(const std::string &role) {
  return role == kRoleCollector ? texts::kAskerCollector
         : role == kRoleWindow  ? texts::kAskerWindow
                                : texts::kAskerNobody;
}

} // namespace

int RunCollector(int argc, char **argv, const AppSeams &seams) {
  QCoreApplication application(argc, argv);
  const std::string listPath = ListPathOf(seams);
  SingleInstance::Result claim =
      SingleInstance::Claim(listPath, std::chrono::seconds(3), SingleInstance::Role::kCollector);
  if (claim.outcome == SingleInstance::Outcome::kOtherRunningUnreachable) {
    std::fputs(texts::kNoAnswer, stderr);
    return 1;
  }
  // Only a second collector is turned away. When the asker is a window, the code goes on with no
  // instance and waits below.
  if (claim.outcome == SingleInstance::Outcome::kAskerRuns &&
      claim.askerRole == SingleInstance::Role::kCollector) {
    std::fputs(texts::kCollectorTwice, stderr);
    return 1;
  }
  std::unique_ptr<SingleInstance> instance = std::move(claim.instance);
  if (instance == nullptr) {
    // A window asks: wait, asking nothing, until its claim is free.
    std::fputs(texts::kCollectorWaits, stderr);
    bool ended = false;
    QTimer poll;
    // The lambda works on this function's locals by reference, which holds because the timer is a
    // local too and fires only inside exec() below. Each failed try leaves the instance null and
    // the loop running.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      instance = SingleInstance::TryTake(listPath, SingleInstance::Role::kCollector, &claim.detail);
      if (instance != nullptr)
        QCoreApplication::quit();
    });
    poll.start(500);
    // Declared outside the if so that the notifier lives through exec(). Without a pipe the wait
    // still works, but no end signal is taken here.
    std::unique_ptr<QSocketNotifier> endSignals;
    if (const int fd = EndSignalPipe(); fd >= 0) {
      endSignals = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      QObject::connect(endSignals.get(), &QSocketNotifier::activated, endSignals.get(), [&, fd] {
        if (TakeEndSignal(fd) != 0) {
          ended = true;
          QCoreApplication::quit();
        }
      });
    }
    QCoreApplication::exec();
    // An end signal wins even if the claim came in the same turn of the loop: nothing has been
    // recorded yet, so this is a normal exit.
    if (ended)
      return 0;
    std::fputs(texts::kCollectorTakesOver, stderr);
  }
  if (!claim.detail.empty())
    std::fprintf(stderr, "vexmoor: %s\n", claim.detail.c_str());
  // What a killed save left behind; no other copy writes this list now.
  RemoveStaleTemporaries(listPath);
  RemoveStaleTemporaries(listPath.substr(0, listPath.rfind('/')) + "/" + kDeviceCookieFileName);
  // The settings dialog's choices hold for the collector too (a variable set wins).
  const StoredSettings stored = LoadStoredSettings(listPath.substr(0, listPath.rfind('/')));
  // Built only once the claim is held and the stale temporaries are gone, because from here on the
  // list may be read and written.
  VexmoorApp root(SiteSettingsForRun(stored), seams, /*windowThread=*/true);
  const int code = root.Collect(*instance);
  RefreshStatusLine.Reset();
  return code;
}

int PrintAskerStatus(int argc, char **argv, const AppSeams &seams) {
  QCoreApplication application(argc, argv);
  const std::string listPath = ListPathOf(seams);
  AskerStatus status;
  {
    // Taking the lock is the test for an asker: if another process holds it, that process is
    // asked. Otherwise the status keeps its defaults and is printed as such. The inner block ends
    // the probe before the printing starts.
    InstanceLock probe(InstanceBasePath(listPath) + ".lock");
    if (probe.state() == InstanceLock::State::kHeld) {
      const std::optional<ClaimMessage> answer =
          AskClaim(SingleInstance::SocketPath(listPath), {1, kClaimStatus, {}},
                   QDeadlineTimer(std::chrono::seconds(3)));
      if (!answer || answer->verb != kClaimOk) {
        std::fputs(texts::kNoAnswer, stderr);
        return 0;
      }
      status = AskerStatus::FromFields(answer->fields);
    }
  }
  std::printf(texts::kStatusAsker, RoleText(status.role));
  // Zero in a time field stands for no such time, here and for the next round and the pause below.
  if (status.lastRound != 0)
    std::printf(texts::kStatusLastFigures, DateTimeText(status.lastRound).c_str(), status.rows);
  else
    std::printf(texts::kStatusLast, texts::kStatusNone);
  if (status.running)
    std::fputs(texts::kStatusRunning, stdout);
  else
    std::printf(texts::kStatusNext, status.nextRound != 0 ? DateTimeText(status.nextRound).c_str()
                                                          : texts::kStatusNone);
  if (status.pausedUntil != 0)
    std::printf(texts::kStatusPause, DateTimeText(status.pausedUntil).c_str());
  else
    std::fputs(texts::kStatusNoPause, stdout);
  if (!status.lastFailure.empty())
    std::printf(texts::kStatusFailure, EscapeControls(status.lastFailure).c_str());
  else
    std::fputs(texts::kStatusNoFailure, stdout);
  // Output is buffered, so a failed write, to a full disk for instance, may show only at the
  // flush; it then becomes exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

namespace {

// Prints what an add or a remove came to; its exit code.
int Tell(bool add, const ClaimMessage &answer, const std::string &text) {
  const bool done = answer.verb == kClaimOk;
  // The meaning of the fields depends on the request. An added user has its "UID:" text in field
  // 0, an added video its number and title in fields 0 and 1, a refused add the reason in field 0,
  // and a remove one field for each row deleted. Texts are escaped since they go to a terminal.
  if (add && done && answer.Field(0).starts_with("UID:")) {
    std::printf(texts::kFollowing, EscapeControls(answer.Field(0)).c_str());
  } else if (add && done) {
    std::printf(texts::kAdded, EscapeControls(answer.Field(0)).c_str(),
                EscapeControls(answer.Field(1)).c_str());
  } else if (add) {
    std::fprintf(stderr, texts::kNotAdded, EscapeControls(answer.Field(0)).c_str());
  } else if (done) {
    for (const std::string &av : answer.fields)
      std::printf(texts::kRemoved, EscapeControls(av).c_str());
  } else {
    std::fprintf(stderr, texts::kNotRemoved, EscapeControls(text).c_str());
  }
  std::fflush(stdout);
  return done ? 0 : 1;
}

// The change made here, on the file, while this process holds the claim.
ClaimMessage ChangeOnFile(bool add, const std::string &text, const AppSeams &seams) {
  // Every command runs to its end here: there is no loop to come back to.
  VexmoorApp root(SiteSettings::FromEnvironment(), seams, /*windowThread=*/false);
  ProgramParts &parts = root.parts();
  ReadWatchList(parts);
  // Starts as a refusal, so a remove that matches no row, or an add whose callback reports
  // nothing, ends with exit code 1.
  ClaimMessage answer{0, kClaimNo, {}};
  if (add) {
    // The history has to be open while the entry is added and is closed straight after. The
    // callback writes to a local of this function, which relies on AddEntry finishing before it
    // returns.
    parts.history.Open(parts.directory, history::StoreOptions::ForOneRound());
    AddEntry(parts, Utf8ToCp936(text), [&answer](const ListChange &change) {
      answer = {0, change.done ? kClaimOk : kClaimNo,
                change.done ? std::vector<std::string>{change.av, change.title}
                            : std::vector<std::string>{change.why}};
    });
    parts.history.Close();
  } else {
    for (const auto &[index, row] : DeleteRows(parts, RowsNamed(parts, {text}))) {
      answer.verb = kClaimOk;
      // A row with a numeric id is reported by that number; one without is reported by its entry
      // text, converted from code page 936.
      answer.fields.push_back(row.aid != 0 ? std::to_string(row.aid) : Cp936ToUtf8(row.entry));
    }
  }
  std::string error;
  // The file is written only when the change was done and really altered the list. A failed write
  // turns the answer into a refusal, and the cause is printed here because Tell names only the
  // typed text for a remove.
  if (answer.verb == kClaimOk && WatchListChanged(parts) && !WriteWatchList(parts, &error)) {
    std::fprintf(stderr, texts::kListNotWritten, error.c_str());
    answer = {0, kClaimNo, {error}};
  }
  return answer;
}

} // namespace

int ChangeListFromCommandLine(int argc, char **argv, bool add, const std::string &text,
                              const AppSeams &seams) {
  QCoreApplication application(argc, argv);
  const std::string listPath = ListPathOf(seams);
  const std::string base = InstanceBasePath(listPath);
  // An add may wait for the site's pacing and a round's request in progress.
  const QDeadlineTimer deadline(std::chrono::minutes(2));
  // Each turn tries the lock first and the socket second, so a holder that exits between the two
  // is replaced by this process on the next turn. The deadline is shared by all turns and checked
  // after asking, so at least one full attempt is made.
  while (true) {
    {
      InstanceLock lock(base + ".lock");
      if (lock.state() == InstanceLock::State::kTaken) {
        RemoveStaleTemporaries(listPath);
        // The lock is still in scope here, so it is held until the change is written and told.
        return Tell(add, ChangeOnFile(add, text, seams), text);
      }
      if (lock.state() == InstanceLock::State::kFailed) {
        std::fprintf(stderr, "vexmoor: %s\n", lock.reason().c_str());
        return 1;
      }
    }
    ClaimMessage request{1, add ? kClaimAdd : kClaimRemove, {text}};
    if (const std::optional<ClaimMessage> answer =
            AskClaim(SingleInstance::SocketPath(listPath), request, deadline))
      return Tell(add, *answer, text);
    // The asker may be starting or ending: the claim is tried again.
    if (deadline.hasExpired())
      break;
    QThread::msleep(50);
  }
  std::fputs(texts::kListBusy, stderr);
  return 1;
}

} // namespace vexmoor
