#pragma once

// The settings dialog (设置…, from the tray's menu and Ctrl+, in the window):
// the refresh interval, the notifications and their milestones, closing to
// the tray, starting at login, the login cookie file and the look. What an
// environment variable sets for this run is shown locked, with a note.

#include <functional>
#include <string>

class QWidget;

namespace vexmoor {

namespace pack {
class FormDialog;
}

/// Opens the dialog (or raises the one open) over the window. On 保存 it
/// writes vexmoor-settings.ini in `directory` and applies at once what can
/// change in a run (notifications, milestones, closing, login, look); the
/// interval and the cookie file take effect at the next start. A failed
/// save is told in a box and changes nothing.
void OpenSettingsDialog(const std::string &directory, bool trayAvailable);

/// The dialog open now, or null (for tests).
pack::FormDialog *OpenSettings();

/// Ctrl+, on `window` opens the dialog.
void InstallSettingsShortcut(QWidget *window, std::function<void()> open);

/// The XDG autostart entry that starts the program at login in the tray:
/// $XDG_CONFIG_HOME/autostart/vexmoor.desktop (by default ~/.config/...).
std::string AutostartEntryPath();
/// The entry's text for the program at `executable`, started with --minimized.
std::string AutostartEntryText(const std::string &executable);
bool AutostartEnabled();
/// Writes or removes the entry; false with one line in `error`.
bool SetAutostart(bool enabled, std::string *error = nullptr);

} // namespace vexmoor
