/*
 * Ties the tray icon to the window and the rounds. Menu items and clicks on the icon either act on
 * the window here or go out through TrayCommands, while changes in the list and in the pause lead
 * to Update, which works out tooltip, badge and menu text afresh from the current state. Whether
 * the window is in the tray and which tray is current are kept in globals that the constructor,
 * the destructor and the show and hide paths maintain, so they fit one tray at a time.
 */
#include "app/tray.h"

#include "app/settings_file.h"
#include "pack/tray_icon.h"
#include "watchlist/program_parts.h"
#include "window/controls.h"
#include "window/outcome_texts.h"
#include "window/refresh_status.h"
#include "window/texts.h"

#include <QWidget>

#include <cstdio>

namespace vexmoor {

namespace {

bool g_startMinimized = false;
// Set wherever the window is hidden into the tray, cleared when it is shown or the tray goes.
bool g_inTray = false;
ProgramTray *g_current = nullptr;

} // namespace

void SetStartMinimized(bool minimized) { g_startMinimized = minimized; }
bool StartMinimized() { return g_startMinimized; }
bool MainWindowInTray() { return g_inTray; }
ProgramTray *CurrentTray() { return g_current; }

std::unique_ptr<ProgramTray> ProgramTray::Make(ProgramParts &parts, TrayCommands commands) {
  if (!pack::TrayIcon::Available())
    return nullptr;
  return std::make_unique<ProgramTray>(parts, std::move(commands));
}

ProgramTray::ProgramTray(ProgramParts &parts, TrayCommands commands)
    : m_parts(parts), m_commands(std::move(commands)), m_icon(std::make_unique<pack::TrayIcon>()) {
  m_icon->AddMenuItem("TrayShowWindow", texts::kTrayShowWindow, [this] { ShowWindow(); });
  m_icon->AddMenuItem("TrayRefreshNow", texts::kTrayRefreshNow, [this] {
    if (m_commands.refreshNow)
      m_commands.refreshNow();
  });
  // The item's number is kept because Update changes its text between pause and resume.
  m_pauseItem =
      m_icon->AddMenuItem("TrayPause", texts::kTrayPause, [this] { SetPaused(!m_paused); });
  m_icon->AddMenuItem("TraySettings", texts::kTraySettings, [this] {
    if (m_commands.openSettings)
      m_commands.openSettings();
  });
  m_icon->AddSeparator();
  m_icon->AddMenuItem("TrayQuit", texts::kTrayQuit, [this] { Quit(); });
  m_icon->SetActivateHandler([this] { ToggleWindow(); });
  // From here the list calls Update, which needs the icon and the pause item made above.
  m_parts.list.AddObserver(this);
  Update();
  m_icon->Show();
  g_current = this;
}

ProgramTray::~ProgramTray() {
  g_current = nullptr;
  g_inTray = false;
  // Without this the list would go on calling an object that is gone.
  m_parts.list.RemoveObserver(this);
}

void ProgramTray::SetWindowInTray(bool inTray) { g_inTray = inTray; }

// False leaves the close to the caller; true means the window has only been hidden.
bool ProgramTray::TakeClose() {
  QWidget *window = MainWindow.widget();
  if (m_quitting || !SettingsInForce().closeToTray || window == nullptr)
    return false;
  window->hide();
  g_inTray = true;
  if (!SettingsInForce().closeHintTold) {
    m_icon->ShowMessage(texts::kTrayStillRunning, texts::kTrayStillRunningBody);
    // The flag is kept in force even when the file cannot be written, so the balloon does not come
    // again in this run.
    StoredSettings told = SettingsInForce();
    told.closeHintTold = true;
    std::string error;
    if (!SaveStoredSettings(m_parts.directory, told, &error))
      std::fprintf(stderr, "vexmoor: could not save the settings (%s)\n", error.c_str());
    KeepSettingsInForce(std::move(told));
  }
  return true;
}

void ProgramTray::Quit() {
  // Set before the close is posted: TakeClose would otherwise hide the window instead of letting
  // it close.
  m_quitting = true;
  MainWindow.PostClose();
}

void ProgramTray::ToggleWindow() {
  QWidget *window = MainWindow.widget();
  if (window == nullptr)
    return;
  // Qt calls a minimized window visible too, so it is asked about separately; a click then
  // restores it rather than hiding it.
  if (window->isVisible() && !window->isMinimized()) {
    window->hide();
    g_inTray = true;
  } else {
    ShowWindow();
  }
}

void ProgramTray::ShowWindow() {
  QWidget *window = MainWindow.widget();
  if (window == nullptr)
    return;
  g_inTray = false;
  // Only a minimized window gets showNormal, which would also end a maximized state that show()
  // leaves alone.
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
}

void ProgramTray::SetPaused(bool paused) {
  // Setting the same state again does nothing, so pausedChanged hears of real changes only.
  if (paused == m_paused)
    return;
  m_paused = paused;
  // The flag and the status line change before the callback, so whatever it starts finds the new
  // state.
  RefreshStatusLine.SetUserPaused(paused);
  if (m_commands.pausedChanged)
    m_commands.pausedChanged(paused);
  Update();
}

void ProgramTray::Update() {
  m_icon->SetMenuItemText(m_pauseItem, m_paused ? texts::kTrayResume : texts::kTrayPause);
  std::string tip = texts::kCaption + texts::kTrayDot + std::to_string(m_parts.list.Count()) +
                    texts::kTrayVideos + "\n";
  const RefreshStatus &status = RefreshStatusLine;
  tip += status.LastAt() != 0 ? texts::kTrayLastRound + LocalClockText(status.LastAt(), true)
                              : texts::kTrayNoRoundYet;
  tip += "\n";
  // The first that holds is told: the person's pause, a round under way, the site's pause, then
  // the next round. A time of 0 means there is none.
  if (m_paused)
    tip += texts::kTrayPaused;
  else if (status.Running())
    tip += texts::kTrayRefreshing;
  else if (status.PausedUntil() != 0)
    tip += texts::kTraySitePause + LocalClockText(status.PausedUntil(), false);
  else if (status.NextAt() != 0)
    tip += texts::kTrayNextRound + LocalClockText(status.NextAt(), true);
  // The last round's failure: how many rows, and why the last of them failed.
  const std::optional<RoundFailure> failed = status.LastFailure();
  // Added whatever the line above says: 3 failed rows of 20 give "3 / 20" and the reason of the
  // last.
  if (failed)
    tip += "\n" + texts::kTrayLastFailure + std::to_string(failed->rows) + " / " +
           std::to_string(failed->total) + texts::kTrayRows +
           FailureReason(failed->last, failed->retryAt);
  m_icon->SetToolTip(tip);
  using Badge = pack::TrayIcon::Badge;
  // The person's pause covers a failure on the badge, though the tooltip still tells of it.
  m_icon->SetBadge(m_paused                              ? Badge::kPaused
                   : failed || status.PausedUntil() != 0 ? Badge::kFailed
                                                         : Badge::kNone);
}

} // namespace vexmoor
