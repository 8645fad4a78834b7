// The collector: the composition root without a window.

#include "app/keep_list.h"
#include "app/milestone_notices.h"
#include "app/single_instance.h"
#include "app/vexmoor_app.h"
#include "history/history.h"
#include "pack/loop.h"
#include "pack/responsive_wait.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "platform/user_dirs.h"
#include "watchlist/watch_list.h"
#include "window/asker_texts.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace vexmoor {

int VexmoorApp::Collect(SingleInstance &claim) {
  m_collecting = true;
  // No window to hang the pack's timer on: a plain one, restarted each round.
  m_roundTimer = std::make_unique<QTimer>();
  m_roundTimer->setSingleShot(true);
  QObject::connect(m_roundTimer.get(), &QTimer::timeout, m_receiver.get(),
                   [this] { OnRefreshTimer(); });
  ServeClaim(&claim);
  m_keeper->Guard();
  if (NotificationsWanted()) {
    m_notices = std::make_unique<MilestoneNotices>(*m_parts);
    m_parts->milestonesPassed = [this](const std::vector<history::Milestone> &passed) {
      m_notices->Tell(passed);
    };
  }
  if (!PathExists(m_parts->directory))
    MakeDirectories(m_parts->directory);
  m_parts->history.Open(m_parts->directory);
  const long long period =
      m_refreshPeriod ? (m_refreshPeriod->count() + 999) / 1000 : PeriodMs() / 1000;
  std::fprintf(stderr, texts::kCollectorStarted, EscapeControls(WatchListPath(*m_parts)).c_str(),
               period);
  LoadWatchList(*m_parts, [this] {
    m_keeper->SaveIfChanged();
    ScheduleNextRound();
    RoundEnded();
    ThinHistory();
  });
  m_keeper->SetRunning();
  // An end signal cancels the round, saves the list and ends the loop.
  if (!pack::IsQuitting() && !m_keeper->Ending())
    QCoreApplication::exec();
  m_parts->Cancel();
  if (WatchListChanged(*m_parts))
    SaveWatchList(*m_parts);
  ServeClaim(nullptr);
  m_roundTimer.reset();
  std::fputs(texts::kCollectorEnded, stderr);
  return 0;
}

} // namespace vexmoor
