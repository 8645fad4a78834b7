#include "app/keep_list.h"

#include "pack/loop.h"
#include "platform/end_signals.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vexmoor {

namespace {

constexpr std::chrono::milliseconds kAutosaveGap = std::chrono::minutes(1);
std::chrono::milliseconds g_autosaveGap = kAutosaveGap;
std::optional<std::chrono::steady_clock::time_point> g_lastAutosave;
bool g_autosaveFailureTold = false;

bool WriteQuietly() {
  std::string error;
  if (WriteWatchList(&error))
    return true;
  if (!g_autosaveFailureTold)
    std::fprintf(stderr, "vexmoor: could not save the watch list to %s (%s)\n",
                 WatchListPath().c_str(), error.c_str());
  g_autosaveFailureTold = true;
  return false;
}

// Qt ends the process with exit() when the connection to the display breaks,
// from inside its loop: the application object is still alive then, which it
// never is on the ordinary way out.
void SaveOnLostDisplay() {
  if (QCoreApplication::instance() == nullptr || !WatchListChanged())
    return;
  WriteQuietly();
  // What is left would tear down windows on a display that is gone.
  std::_Exit(1);
}

} // namespace

void GuardWatchList() {
  static bool guarded = false;
  if (!guarded) {
    guarded = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                       [](QSessionManager &) { OnCommitData(); });
    std::atexit(&SaveOnLostDisplay);
    const int fd = CatchEndSignals();
    if (fd >= 0) {
      auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
      QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        if (TakeEndSignal(fd) != 0)
          OnEndRequest();
      });
    }
  }
  g_lastAutosave.reset();
}

void OnEndRequest() {
  // Once the loop runs, the handlers are in place: the close path saves and
  // quits. Before that (the first refresh, the opening effect) nothing would.
  if (QThread::currentThread()->loopLevel() >= 1 && MainWindow.widget() != nullptr) {
    MainWindow.PostClose();
    return;
  }
  WriteQuietly();
  pack::PostQuit(0);
}

void OnCommitData() { WriteQuietly(); }

void SaveWatchListIfChanged() {
  if (!WatchListChanged())
    return;
  const auto now = std::chrono::steady_clock::now();
  if (g_lastAutosave && now - *g_lastAutosave < g_autosaveGap)
    return;
  g_lastAutosave = now;
  WriteQuietly();
}

void OverrideAutosaveGap(std::chrono::milliseconds gap) {
  g_autosaveGap = gap.count() > 0 ? gap : kAutosaveGap;
}

} // namespace vexmoor
