#pragma once

// The composition root: one object, made by StartUp in main's run, owns what
// the program has (the settings, the clock, the watch list's model, the
// worker with its source, the history) and hands it to the window.

#include "app/claim_protocol.h"
#include "app/window_settings.h"
#include "pack/types.h"
#include "video/uploader_settings.h"
#include "watchlist/program_parts.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QTimer;

namespace vexmoor {

class AskerService;
class Follower;
class TeamViewer;
class FollowedUploaders;
class HistoryNotice;
class SingleInstance;
class ListKeeper;
class MilestoneNotices;
class ProgramTray;
class StartUpProgress;

/// What a test may give the program in place of its own; empty members keep
/// the program's defaults.
struct AppSeams {
  std::string directory;      ///< of the list and the history; empty: WatchListDirectory()
  std::optional<Clock> clock; ///< none: the system clock
  std::chrono::milliseconds autosaveGap = std::chrono::minutes(1);
  /// The time from one round's end to the next; none: as the site's pacing says.
  std::optional<std::chrono::milliseconds> refreshPeriod;
  /// The least time between two requests to the site; none: the settings'.
  std::optional<std::chrono::milliseconds> requestGap;
  /// The source of figures; empty: the site's, as the settings say.
  std::function<std::unique_ptr<VideoSource>(const Settings &)> makeSource;
  /// How followed uploaders are checked; none: as the environment says.
  std::optional<UploaderSettings> uploaders;
  /// How often due checks of uploaders are looked for; none: a minute at most.
  std::optional<std::chrono::milliseconds> uploaderTick;
};

/// How a window stands to its list's claim.
struct WindowClaim {
  SingleInstance *held = nullptr;    ///< this window asks: it serves the claim's requests
  std::string followSocket;          ///< a collector asks: the window follows it there
  std::string listPath;              ///< to take the claim over when the collector ends
  std::function<void()> comeForward; ///< what a later window's request does
};

/// The source the settings name; the JSON interface keeps its device ids in `directory`.
std::unique_ptr<VideoSource> MakeSiteSource(const Settings &settings, std::string directory = {});

class VexmoorApp {
public:
  /// With `windowThread`, the worker's results come back as queued calls on
  /// the calling thread's loop; without, every command runs to its end on
  /// the calling thread (the command line).
  VexmoorApp(Settings settings, AppSeams seams, bool windowThread);
  ~VexmoorApp();
  VexmoorApp(const VexmoorApp &) = delete;
  VexmoorApp &operator=(const VexmoorApp &) = delete;

  ProgramParts &parts() { return *m_parts; }

  /// Builds the window and its controls, loads the list and refreshes it;
  /// once that refresh has ended, starts the timer, shows the window and
  /// registers the handlers. Runs the loop until the window has gone; 0.
  int StartUp(WindowClaim claim = {});

  /// The collector: the same rounds, pacing, history and milestone notices
  /// with no window, the claim's requests served; one line on standard
  /// error a round. Runs until an end signal; the list saved, 0.
  int Collect(SingleInstance &claim);

  /// Serves the claim's requests (other sides' commands, the status) while
  /// this run asks the site for the list; null: none any more.
  void ServeClaim(SingleInstance *claim);

  /// What this run tells of its rounds (--status, a window beside it).
  AskerStatus Status() const;

  /// The refresh timer's procedure: a refresh, unless one is still on its
  /// way, then the list saved when it changed and the timer set to the next
  /// round's start.
  void OnRefreshTimer();
  /// F5: the timer's procedure now, unless the site's back-off still holds
  /// (false then); with the JSON interface a round of every row the site
  /// shows, at most once an interval (sooner, the timer's next round is that round).
  bool RefreshNow();

  /// On the destroy message: stops the queries, saves the list (telling of a
  /// failure in a box) and posts the quit message. Always -1.
  int OnMainWindowMessage(pack::Handle window, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam);

private:
  void FinishStartUp();
  /// The followed uploaders' watch, for the list's asker (`window`: its boxes).
  void MakeUploaders(bool window);
  /// The collector beside this window has ended: the window takes the claim
  /// (tried again shortly while another still holds it) and asks from then on.
  void OnAskerGone();
  /// A round now, unless one is on its way.
  void RunRound();
  /// The tray's icon and the settings: made, and the window shown as --minimized says.
  void StartTray();
  /// Sets the refresh timer to the next round's start.
  void ScheduleNextRound();
  /// After any round: the list saved when it changed, the next round set,
  /// the collector's line on standard error, the watchers' notice and the tray.
  void RoundEnded();
  /// The window beside a collector takes the asking over.
  void TakeOver(std::unique_ptr<SingleInstance> claim);
  long long PeriodMs() const; ///< from the start of one round to the next
  /// Thins the history on the worker, a slice between two commands, now and
  /// again every day.
  void ThinHistory();

  std::unique_ptr<QObject> m_receiver; // the worker's results are queued to it
  std::unique_ptr<ProgramParts> m_parts;
  std::unique_ptr<ListKeeper> m_keeper;
  std::unique_ptr<StartUpProgress> m_progress;
  std::unique_ptr<MilestoneNotices> m_notices;
  std::unique_ptr<QObject> m_keysInWaiting;
  std::optional<WindowSettings> m_closingWindow;
  std::string m_openedGeometry; // as last seen while the window was there
  std::unique_ptr<QObject> m_placeKeeper;
  std::unique_ptr<HistoryNotice> m_historyNotice;
  std::optional<std::chrono::milliseconds> m_refreshPeriod;
  std::int64_t m_lastRefreshNow = 0; // when F5 last began a round (seconds; 0: never)
  bool m_collecting = false;
  std::unique_ptr<QTimer> m_roundTimer; // the collector's: it has no window
  std::int64_t m_nextAt = 0;
  std::int64_t m_pausedUntil = 0;
  std::unique_ptr<AskerService> m_service;
  std::unique_ptr<Follower> m_follower;
  std::unique_ptr<TeamViewer> m_teamViewer; // a window on a team's shared list
  /// Whether another process asks for this window's rows (a collector, or a team's).
  bool Viewing() const { return m_follower || m_teamViewer; }
  /// F5 in a window that asks nothing: the collector's round, or the shared list read now.
  void ViewerRefresh();
  std::unique_ptr<SingleInstance> m_takenClaim; // a window's that took the asking over
  WindowClaim m_claim;
  std::unique_ptr<ProgramTray> m_tray; // none without a tray
  std::optional<UploaderSettings> m_uploaderSettings;
  std::optional<std::chrono::milliseconds> m_uploaderTick;
  std::unique_ptr<FollowedUploaders> m_uploaders; // the asker's alone
};

} // namespace vexmoor
