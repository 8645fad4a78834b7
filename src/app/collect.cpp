// The composition root as the list's asker: the rounds and when the next
// comes, the collector (the root without a window), the claim's requests
// served, the status told, and a window that takes the asking over from a
// collector.

#include "app/asker_service.h"
#include "app/follower.h"
#include "app/keep_list.h"
#include "app/milestone_notices.h"
#include "app/settings_file.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/tray.h"
#include "app/uploader_notices.h"
#include "app/vexmoor_app.h"
#include "history/history.h"
#include "pack/loop.h"
#include "pack/responsive_wait.h"
#include "pack/timer.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "platform/user_dirs.h"
#include "video/pacing.h"
#include "watchlist/video_commands.h"
#include "watchlist/watch_list.h"
#include "window/asker_texts.h"
#include "window/controls.h"
#include "window/refresh_status.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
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
  // Which marks a notice tells, as the settings dialog chose them.
  KeepSettingsInForce(LoadStoredSettings(m_parts->directory, /*tell=*/false));
  if (NotificationsWanted()) {
    m_notices = std::make_unique<MilestoneNotices>(*m_parts);
    m_parts->milestonesPassed = [this](const std::vector<history::Milestone> &passed) {
      m_notices->Tell(passed);
    };
  }
  if (!PathExists(m_parts->directory))
    MakeDirectories(m_parts->directory);
  m_parts->history.Open(m_parts->directory);
  MakeUploaders(false);
  const long long period =
      m_refreshPeriod ? (m_refreshPeriod->count() + 999) / 1000 : PeriodMs() / 1000;
  std::fprintf(stderr, texts::kCollectorStarted, EscapeControls(WatchListPath(*m_parts)).c_str(),
               period);
  LoadWatchList(*m_parts, [this] {
    RoundEnded();
    ThinHistory();
    if (m_uploaders)
      m_uploaders->Start();
  });
  m_keeper->SetRunning();
  // An end signal cancels the round, saves the list and ends the loop.
  if (!pack::IsQuitting() && !m_keeper->Ending())
    QCoreApplication::exec();
  m_parts->Cancel();
  LandAnsweredAdds(*m_parts);
  m_uploaders.reset();
  if (WatchListChanged(*m_parts))
    SaveWatchList(*m_parts);
  ServeClaim(nullptr);
  m_roundTimer.reset();
  // Here rather than at the destructor, so that figures lost are told
  // before the end is.
  m_parts->history.Close();
  std::fputs(texts::kCollectorEnded, stderr);
  return 0;
}

void VexmoorApp::RoundEnded() {
  m_keeper->SaveIfChanged();
  ScheduleNextRound();
  if (m_collecting && m_parts->lastRound) {
    const ProgramParts::RoundSummary &round = *m_parts->lastRound;
    std::fprintf(stderr, texts::kCollectedRound, round.rows, round.requests, round.refused ? 1 : 0,
                 round.failed, round.seconds);
  }
  if (m_service)
    m_service->RoundEnded();
  if (m_tray)
    m_tray->Update();
}

AskerStatus VexmoorApp::Status() const {
  AskerStatus status;
  status.role = m_collecting ? kRoleCollector : kRoleWindow;
  status.nextRound = m_nextAt;
  status.pausedUntil = m_pausedUntil;
  status.running = m_parts->refreshing;
  status.rows = m_parts->list.Count();
  if (const auto &round = m_parts->lastRound) {
    status.lastRound = round->endedAt;
    status.roundStarted = round->endedAt - std::int64_t(round->seconds) - 1;
    status.lastRefused = round->refused;
    status.lastFailed = round->failed;
    if (round->refused)
      status.lastFailure = texts::kRoundRefused;
    else if (round->rows > 0 && round->failed == round->rows)
      status.lastFailure = texts::kRoundNoReply;
  }
  return status;
}

void VexmoorApp::OnAskerGone() {
  m_follower.reset();
  std::string detail;
  std::unique_ptr<SingleInstance> claim =
      SingleInstance::TryTake(m_claim.listPath, SingleInstance::Role::kWindow, &detail);
  if (claim == nullptr) {
    // Still held (the collector ending, or another taking it): follow that
    // one, or try again.
    m_follower = std::make_unique<Follower>(*m_parts, m_claim.followSocket, [this] {
      QTimer::singleShot(500, m_receiver.get(), [this] { OnAskerGone(); });
    });
    return;
  }
  if (!detail.empty())
    std::fprintf(stderr, "vexmoor: %s\n", detail.c_str());
  m_takenClaim = std::move(claim);
  if (m_claim.comeForward)
    m_takenClaim->OnActivateRequest(m_claim.comeForward);
  RefreshStatusLine.SetAskerNote({});
  if (NotificationsWanted() && !m_notices) {
    m_notices = std::make_unique<MilestoneNotices>(*m_parts);
    m_parts->milestonesPassed = [this](const std::vector<history::Milestone> &passed) {
      m_notices->Tell(passed);
    };
  }
  ServeClaim(m_takenClaim.get());
  ThinHistory();
  MakeUploaders(true);
  if (m_uploaders)
    m_uploaders->Start();
  // A round now: the figures go on within an interval of the collector's end.
  OnRefreshTimer();
}

void VexmoorApp::ServeClaim(SingleInstance *claim) {
  m_service.reset();
  if (claim == nullptr)
    return;
  AskerService::Hooks hooks;
  hooks.status = [this] { return Status(); };
  hooks.refreshNow = [this] { return RefreshNow(); };
  hooks.writeEveryChange = m_collecting;
  m_service = std::make_unique<AskerService>(*m_parts, *claim, std::move(hooks));
}

void VexmoorApp::OnRefreshTimer() {
  // Paused from the tray: the timer's rounds wait until 继续刷新.
  if (m_tray && m_tray->Paused())
    return;
  RunRound();
}

void VexmoorApp::RunRound() {
  // At most one refresh on its way, as one pending timer tick would give.
  if (m_parts->refreshing)
    return;
  RefreshAllVideos(*m_parts, [this] { RoundEnded(); });
  if (m_tray)
    m_tray->Update();
}

void VexmoorApp::ScheduleNextRound() {
  // The round said when the next may start: an interval after it began, at
  // once after a longer one, or its back-off after a refusal.
  using namespace std::chrono;
  const auto wait = duration_cast<milliseconds>(m_parts->nextRoundAt - PaceClock::now());
  const long long ms = m_refreshPeriod
                           ? std::max<long long>(m_refreshPeriod->count(), 1)
                           : std::clamp<long long>(wait.count(), 1, 24LL * 60 * 60 * 1000);
  if (m_roundTimer)
    m_roundTimer->start(int(ms));
  else
    pack::SetTimer(MainWindow, kRefreshTimerId, int(ms), [this] { OnRefreshTimer(); });
  // Longer than an interval: the site asked for a pause, and the line says until when.
  const std::int64_t at = m_parts->clock.Now() + (ms + 999) / 1000;
  const bool pause = ms > PeriodMs() + 1000;
  m_nextAt = at;
  m_pausedUntil = pause ? at : 0;
  RefreshStatusLine.SetPausedUntil(pause ? at : 0);
  RefreshStatusLine.SetNextAt(pause ? 0 : at);
}

long long VexmoorApp::PeriodMs() const {
  // The JSON interface's rounds keep their own interval; the XML one the timer's.
  if (m_parts->settings.queryInterface == QueryInterface::kWeb)
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_parts->settings.refreshInterval)
        .count();
  return kRefreshPeriodMs;
}

bool VexmoorApp::RefreshNow() {
  // F5: a round now, unless the site's pause holds (then the line says until when).
  using namespace std::chrono;
  const auto wait = duration_cast<milliseconds>(m_parts->nextRoundAt - PaceClock::now());
  if (wait.count() > PeriodMs() + 1000)
    return false;
  if (m_parts->settings.queryInterface == QueryInterface::kWeb) {
    // A round of every row the site shows, at most once an interval: a
    // press sooner makes the timer's next round that round.
    m_parts->everyRowNext = true;
    const std::int64_t now = m_parts->clock.Now();
    if (m_parts->refreshing ||
        (m_lastRefreshNow != 0 && (now - m_lastRefreshNow) * 1000 < PeriodMs()))
      return true;
    m_lastRefreshNow = now;
  }
  RunRound();
  return true;
}

} // namespace vexmoor
