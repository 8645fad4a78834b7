#pragma once

// The window's run in the desktop's tray: an icon whose menu shows the
// window, refreshes now, pauses the rounds, opens the settings and ends the
// program; its tooltip tells the last and next round, the number of videos,
// a pause or the last failure, and its badge a pause or a failure. With it,
// closing the window hides it and the rounds go on.

#include "video/video_list.h"

#include <functional>
#include <memory>

namespace vexmoor {

namespace pack {
class TrayIcon;
}
struct ProgramParts;

/// `vexmoor --minimized`: the window starts in the tray (minimized when there is none).
void SetStartMinimized(bool minimized);
bool StartMinimized();

/// The window is hidden in the tray (not still starting): a later start on
/// the same list brings it out.
bool MainWindowInTray();

class ProgramTray;
/// The tray of the window's run now; null without one (for tests).
ProgramTray *CurrentTray();

/// What the tray's menu asks of the program.
struct TrayCommands {
  std::function<void()> refreshNow;
  std::function<void()> openSettings;
  std::function<void(bool paused)> pausedChanged;
};

class ProgramTray final : public VideoListObserver {
public:
  /// The icon shown; none when the desktop has no tray.
  static std::unique_ptr<ProgramTray> Make(ProgramParts &parts, TrayCommands commands);
  ProgramTray(ProgramParts &parts, TrayCommands commands);
  ~ProgramTray() override;
  ProgramTray(const ProgramTray &) = delete;
  ProgramTray &operator=(const ProgramTray &) = delete;

  /// The window's close message: unless 退出 was chosen or the settings say
  /// otherwise, hides the window (telling so in a balloon the first time
  /// ever) and returns true; false lets the close go on.
  bool TakeClose();
  /// 退出: the window closes for good, which saves the list and ends the loop.
  void Quit();

  /// A click on the icon: hides a window that is shown, shows one that is not.
  void ToggleWindow();
  /// 显示窗口: the window shown, restored and raised.
  void ShowWindow();
  /// Whether the window now waits in the tray (as a --minimized start leaves it).
  void SetWindowInTray(bool inTray);

  /// The person paused the rounds (暂停刷新) and has not resumed them.
  bool Paused() const { return m_paused; }
  void SetPaused(bool paused);

  /// The tooltip, the badge and the pause item as the program stands now.
  void Update();

  pack::TrayIcon &icon() { return *m_icon; }

  void RowInserted(int) override { Update(); }
  void RowRemoved(int) override { Update(); }
  void RowChanged(int) override {}

private:
  ProgramParts &m_parts;
  TrayCommands m_commands;
  std::unique_ptr<pack::TrayIcon> m_icon;
  int m_pauseItem = -1;
  bool m_paused = false;
  bool m_quitting = false;
};

} // namespace vexmoor
