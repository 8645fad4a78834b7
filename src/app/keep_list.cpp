#include "app/keep_list.h"

#include "pack/loop.h"
#include "platform/end_signals.h"
#include "platform/terminal_text.h"
#include "watchlist/video_commands.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace vexmoor {

namespace {

// The parts of the running program, for the exit hook below: Qt ends the
// process with exit() when the connection to the display breaks, from inside
// its loop, and nothing but a hook registered with atexit runs then.
ProgramParts *&CurrentParts() {
  static ProgramParts *parts = nullptr;
  return parts;
}

void SaveOnLostDisplay() {
  ProgramParts *parts = CurrentParts();
  if (QCoreApplication::instance() == nullptr || parts == nullptr)
    return;
  LandAnsweredAdds(*parts);
  if (!WatchListChanged(*parts))
    return;
  std::string error;
  WriteWatchList(*parts, &error);
  // What is left would tear down windows on a display that is gone.
  std::_Exit(1);
}

// Qt says the display is gone just before it calls exit(), on the loop's
// thread: saving then comes before exit() tears down what was made after the
// hook above was registered (other threads may still be running on it).
QtMessageHandler g_qtMessages = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (g_qtMessages != nullptr)
    g_qtMessages(type, context, message);
  if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) &&
      QCoreApplication::instance() != nullptr &&
      QThread::currentThread() == QCoreApplication::instance()->thread())
    SaveOnLostDisplay();
}

} // namespace

int EndSignalPipe() {
  static const int fd = [] {
    std::atexit(&SaveOnLostDisplay);
    g_qtMessages = qInstallMessageHandler(&OnQtMessage);
    return CatchEndSignals();
  }();
  return fd;
}

ListKeeper::ListKeeper(ProgramParts &parts, std::chrono::milliseconds autosaveGap)
    : m_parts(parts), m_gap(autosaveGap.count() > 0 ? autosaveGap : std::chrono::minutes(1)) {}

ListKeeper::~ListKeeper() {
  if (CurrentParts() == &m_parts)
    CurrentParts() = nullptr;
}

void ListKeeper::Guard() {
  CurrentParts() = &m_parts;
  m_listener = std::make_unique<QObject>();
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::commitDataRequest, m_listener.get(),
                     [this](QSessionManager &) { OnCommitData(); });
  const int fd = EndSignalPipe();
  if (fd >= 0) {
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_listener.get());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, fd] {
      if (TakeEndSignal(fd) != 0) {
        m_signalled = true;
        OnEndRequest();
      }
    });
  }
}

bool ListKeeper::WriteQuietly() {
  std::string error;
  if (WriteWatchList(m_parts, &error))
    return true;
  if (!m_failureTold)
    std::fprintf(stderr, "vexmoor: could not save the watch list to %s (%s)\n",
                 EscapeControls(WatchListPath(m_parts)).c_str(), error.c_str());
  m_failureTold = true;
  return false;
}

void ListKeeper::OnEndRequest() {
  // Once the handlers are in place, the close path saves and quits.
  if (m_running && MainWindow.widget() != nullptr) {
    MainWindow.PostClose();
    return;
  }
  // During the first refresh: the query running now ends, no other begins.
  m_ending = true;
  m_parts.Cancel();
  WriteQuietly();
  pack::PostQuit(0);
}

void ListKeeper::OnCommitData() { WriteQuietly(); }

void ListKeeper::SaveIfChanged() {
  if (!WatchListChanged(m_parts))
    return;
  const auto now = std::chrono::steady_clock::now();
  if (m_lastAutosave && now - *m_lastAutosave < m_gap)
    return;
  m_lastAutosave = now;
  WriteQuietly();
}

} // namespace vexmoor
