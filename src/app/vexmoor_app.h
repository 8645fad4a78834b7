#pragma once

// The composition root: one object, made by StartUp in main's run, owns what
// the program has (the settings, the clock, the watch list's model, the
// worker with its source, the history) and hands it to the window.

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

namespace vexmoor {

class FollowedUploaders;
class HistoryNotice;
class ListKeeper;
class MilestoneNotices;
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
  int StartUp();

  /// The refresh timer's procedure: a refresh, unless one is still on its
  /// way, then the list saved when it changed and the timer set to the next
  /// round's start.
  void OnRefreshTimer();
  /// F5: the timer's procedure now, unless the site's back-off still holds.
  void RefreshNow();

  /// On the destroy message: stops the queries, saves the list (telling of a
  /// failure in a box) and posts the quit message. Always -1.
  int OnMainWindowMessage(pack::Handle window, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam);

private:
  void FinishStartUp();
  /// Sets the refresh timer to the next round's start.
  void ScheduleNextRound();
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
  std::optional<UploaderSettings> m_uploaderSettings;
  std::optional<std::chrono::milliseconds> m_uploaderTick;
  std::unique_ptr<FollowedUploaders> m_uploaders;
};

} // namespace vexmoor
