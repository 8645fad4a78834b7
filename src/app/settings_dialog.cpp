/*
 * Shows the stored settings in a modal form, and on acceptance saves them, switches the login
 * entry and puts the choices in force. Two copies are kept apart throughout: the stored settings,
 * which are the base of what is saved, and the shown ones, where environment variables replace
 * values for this run. A field held by a variable is locked and skipped when reading back, so the
 * file keeps its own value. The login entry is a separate desktop file whose presence alone is the
 * setting.
 */
#include "app/settings_dialog.h"

#include "app/settings_file.h"
#include "pack/form_dialog.h"
#include "pack/message_box.h"
#include "pack/palette_colours.h"
#include "platform/files.h"
#include "platform/user_dirs.h"
#include "video/pacing.h"
#include "window/controls.h"
#include "window/texts.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexmoor {

namespace {

// Points at a dialog on the stack of OpenSettingsDialog, so it is valid only while that call runs.
QPointer<pack::FormDialog> g_open;

// The text must contain "%s": without it find() gives npos and replace() throws.
std::string SetBy(const char *variable) {
  std::string note = texts::kSettingsSetBy;
  note.replace(note.find("%s"), 2, variable);
  return note;
}

// The running program, as the desktop starts it again at login.
std::string ExecutablePath() {
  char buffer[4096];
  // readlink adds no terminating null, so the string is built from the returned length. On failure
  // the bare name is used, which leaves finding the program to the search path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, std::size_t(n)) : std::string("vexmoor");
}

// A desktop entry's Exec argument: quoted, with the reserved characters escaped.
std::string QuotedExecArgument(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash goes in front of the reserved character: /opt/a$b becomes "/opt/a\$b", quotes
    // included.
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The settings as the dialog shows them: the file's, with what a variable
// sets for this run in its place.
StoredSettings ShownSettings(const StoredSettings &stored, const EnvironmentOverrides &set) {
  StoredSettings shown = stored;
  // A flag is set only when its variable exists, so getenv cannot return null in these branches.
  if (set.refreshSeconds)
    shown.refreshSeconds =
        int(ParseRefreshSeconds(std::getenv("VEXMOOR_REFRESH_SECONDS")).interval.count());
  if (set.notify)
    shown.notify = NotifyForRun(stored);
  if (set.loginCookies)
    shown.loginCookies = std::getenv("VEXMOOR_COOKIES");
  if (set.palette)
    shown.palette = PaletteForRun(stored);
  return shown;
}

} // namespace

std::string AutostartEntryPath() {
  const std::string config = UserConfigDirectory();
  return config.empty() ? std::string() : config + "/autostart/vexmoor.desktop";
}

std::string AutostartEntryText(const std::string &executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vexmoor\n"
         "Comment=Records the watch list's figures from login, in the tray\n"
         "Exec=" +
         QuotedExecArgument(executable) +
         " --minimized\n"
         "Icon=vexmoor\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// Only the file's presence counts; its contents are not read, so an entry edited by hand still
// reads as enabled.
bool AutostartEnabled() {
  const std::string path = AutostartEntryPath();
  return !path.empty() && PathExists(path);
}

bool SetAutostart(bool enabled, std::string *error) {
  const std::string path = AutostartEntryPath();
  if (path.empty()) {
    if (error != nullptr)
      *error = "neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  if (!enabled) {
    // An entry that is already gone is the wanted result, so ENOENT counts as success.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
      return true;
    if (error != nullptr)
      *error = path + ": " + std::strerror(errno);
    return false;
  }
  // The autostart directory may not exist yet. If it cannot be made, the write below fails and
  // reports the reason.
  MakeDirectories(path.substr(0, path.rfind('/')));
  return WriteFileAtomically(path, AutostartEntryText(ExecutablePath()), error);
}

pack::FormDialog *OpenSettings() { return g_open.data(); }

void OpenSettingsDialog(const std::string &directory, bool trayAvailable) {
  // exec() below runs a nested event loop, so the shortcut or the tray menu can call this again
  // while the dialog is open. The open one is then raised.
  if (g_open != nullptr) {
    g_open->raise();
    g_open->activateWindow();
    return;
  }
  // A copy, not the reference SettingsInForce returns, so the base for saving stays fixed while
  // the dialog runs.
  const StoredSettings stored = SettingsInForce();
  const EnvironmentOverrides set = SettingsSetByEnvironment();
  QWidget *window = MainWindow.widget();
  // With the main window hidden in the tray, the dialog gets no parent and stands alone.
  pack::FormDialog dialog(texts::kSettingsTitle,
                          window != nullptr && window->isVisible() ? window : nullptr);
  g_open = &dialog;

  // A locked field shows the value in force; the file's stays as it is.
  const StoredSettings shown = ShownSettings(stored, set);
  const int refresh = dialog.AddNumber("SettingsRefresh", texts::kSettingsRefresh, 30, 86400,
                                       shown.refreshSeconds, texts::kSettingsSeconds);
  const int notify = dialog.AddCheck("SettingsNotify", texts::kSettingsNotify,
                                     texts::kSettingsNotifyOn, shown.notify);
  // One row a figure, one checkbox a mark.
  const std::vector<MilestoneMark> all = AllMilestoneMarks();
  // Indexed by figure number. The loop below may visit only figures that have a text here, since
  // the null entries would be dereferenced.
  const std::string *figureTexts[] = {&texts::kSettingsPlays, nullptr, nullptr,
                                      &texts::kSettingsFavourites, &texts::kSettingsCoins};
  std::vector<std::pair<MilestoneMark, int>> markFields;
  std::vector<int> markRows;
  for (int figure : {0, 3, 4}) {
    std::vector<std::string> marks;
    std::vector<bool> chosen;
    std::vector<MilestoneMark> here;
    for (const MilestoneMark &mark : all) {
      if (mark.figure != figure)
        continue;
      here.push_back(mark);
      // Labels count in units of ten thousand: a mark of 10000 shows as "1万" and 500000 as "50万".
      marks.push_back(Utf8ToCp936(std::to_string(mark.mark / 10000) + "万"));
      chosen.push_back(std::find(stored.milestones.begin(), stored.milestones.end(), mark) !=
                       stored.milestones.end());
    }
    // AddChecks returns the first box's field number and the others follow on: with first = 2 and
    // three marks, the boxes are 2, 3 and 4. markFields keeps each mark with its box for reading
    // back, markRows the first box of each row for locking.
    const int first = dialog.AddChecks("SettingsMilestone" + std::to_string(figure),
                                       "    " + *figureTexts[figure], marks, chosen);
    markRows.push_back(first);
    for (std::size_t i = 0; i < here.size(); ++i)
      markFields.emplace_back(here[i], first + int(i));
  }
  const int closeToTray = dialog.AddCheck("SettingsCloseToTray", texts::kSettingsCloseToTray,
                                          texts::kSettingsCloseToTrayOn, stored.closeToTray);
  // This state comes from the login entry itself, not from the settings file, so a change made
  // outside the program shows here.
  const int autostart = dialog.AddCheck("SettingsAutostart", texts::kSettingsAutostart,
                                        texts::kSettingsAutostartOn, AutostartEnabled());
  const int cookies = dialog.AddFile("SettingsCookies", texts::kSettingsCookies, shown.loginCookies,
                                     texts::kSettingsBrowse, texts::kSettingsCookiesPick);
  const int palette = dialog.AddChoice(
      "SettingsPalette", texts::kSettingsPalette,
      {texts::kSettingsSystem, texts::kSettingsLight, texts::kSettingsDark}, int(shown.palette));
  dialog.SetButtons(texts::kSettingsSave, texts::kSettingsCancel);

  // What the environment sets wins for this run; the file's value waits.
  if (set.refreshSeconds)
    dialog.Lock(refresh, SetBy("VEXMOOR_REFRESH_SECONDS"));
  else
    dialog.SetNote(refresh, texts::kSettingsNextStart);
  if (set.notify) {
    // The marks have no effect of their own while the variable decides on notifications, so their
    // rows are locked too, without repeating the note.
    dialog.Lock(notify, SetBy("VEXMOOR_NOTIFY"));
    for (int row : markRows)
      dialog.Lock(row, {});
  }
  if (!trayAvailable)
    dialog.Lock(closeToTray, texts::kSettingsNoTray);
  if (set.loginCookies)
    dialog.Lock(cookies, SetBy("VEXMOOR_COOKIES"));
  else
    dialog.SetNote(cookies, texts::kSettingsNextStart);
  if (set.palette)
    dialog.Lock(palette, SetBy("VEXMOOR_PALETTE"));

  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Cleared before anything else, since the dialog is finished and a message box may still follow.
  g_open = nullptr;
  if (!accepted)
    return;
  // What a variable holds for this run is not written over the file's.
  StoredSettings chosen = stored;
  if (!set.refreshSeconds)
    chosen.refreshSeconds = dialog.Number(refresh);
  if (!set.notify) {
    chosen.notify = dialog.Checked(notify);
    chosen.milestones.clear();
    for (const auto &[mark, field] : markFields)
      if (dialog.Checked(field))
        chosen.milestones.push_back(mark);
  }
  if (trayAvailable)
    chosen.closeToTray = dialog.Checked(closeToTray);
  if (!set.loginCookies)
    chosen.loginCookies = dialog.Path(cookies);
  // The position in the choice list is the enum value, so the three texts above must stay in the
  // order of PaletteSetting.
  if (!set.palette)
    chosen.palette = PaletteSetting(dialog.Choice(palette));

  std::string error;
  const bool wantsAutostart = dialog.Checked(autostart);
  // The order matters: the login entry is touched only after the file was saved, and only if the
  // wish differs from what is there.
  if (!SaveStoredSettings(directory, chosen, &error) ||
      (wantsAutostart != AutostartEnabled() && !SetAutostart(wantsAutostart, &error))) {
    pack::MessageBox(window != nullptr && window->isVisible() ? &MainWindow : nullptr,
                     texts::kSettingsSaveFailed + Utf8ToCp936(error), texts::kBoxCaption, 0,
                     {texts::kConfirm});
    return;
  }
  // From here MilestoneWanted and the next opening of the dialog see the new choices.
  KeepSettingsInForce(chosen);
  if (!set.palette)
    pack::ApplyPalette(chosen.palette);
}

void InstallSettingsShortcut(QWidget *window, std::function<void()> open) {
  // The window owns the shortcut and is also the connection's context, so both go away with it.
  auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), window);
  shortcut->setObjectName(QStringLiteral("SettingsShortcut"));
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, window, std::move(open));
}

} // namespace vexmoor
