#pragma once

// What a person sets in the settings dialog, kept in "vexmoor-settings.ini"
// beside the list: key=value lines, written atomically with mode 0600 (it
// names the login cookie file). An environment variable that is set wins
// over the file for that run.

#include "platform/settings.h"
#include "video/site_settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

inline constexpr const char *kSettingsFileName = "vexmoor-settings.ini";
/// The largest settings file read: anything bigger is no such file.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 64 * 1024;

/// A milestone the notifications may tell: a figure (index into Figures) and its mark.
struct MilestoneMark {
  int figure = 0;
  std::int64_t mark = 0;
  bool operator==(const MilestoneMark &) const = default;
};

/// Every milestone the history keeps, plays first.
std::vector<MilestoneMark> AllMilestoneMarks();

struct StoredSettings {
  int refreshSeconds = 60; ///< 30 to 86 400
  bool notify = true;      ///< milestones told as desktop notifications
  std::vector<MilestoneMark> milestones = AllMilestoneMarks(); ///< the ones told
  bool closeToTray = true;    ///< with a tray, closing the window hides it
  bool closeHintTold = false; ///< the balloon about closing to the tray was shown
  std::string loginCookies;   ///< a Netscape cookies file; empty: none
  PaletteSetting palette = PaletteSetting::kSystem;
  bool operator==(const StoredSettings &) const = default;
};

/// The file's text: "refresh_seconds=60", "notify=on", "milestones=plays:10000,...",
/// "close_to_tray=on", "close_hint_told=off", "cookies=PATH", "palette=system".
std::string FormatStoredSettings(const StoredSettings &settings);
/// Reads what it can: unknown keys, bad values and bad lines keep the defaults.
StoredSettings ParseStoredSettings(std::string_view text);

/// The file in `directory`. Nothing there gives the defaults silently; a file
/// that does not read (not a regular file, over 64 KiB, unreadable) gives the
/// defaults and one line on standard error (unless not `tell`). Never blocks
/// on a pipe or device.
StoredSettings LoadStoredSettings(const std::string &directory, bool tell = true);
/// Replaces the file atomically, mode 0600; false with one line in `error`.
bool SaveStoredSettings(const std::string &directory, const StoredSettings &settings,
                        std::string *error = nullptr);

/// Which settings a valid environment variable sets for this run.
struct EnvironmentOverrides {
  bool refreshSeconds = false; ///< VEXMOOR_REFRESH_SECONDS
  bool notify = false;         ///< VEXMOOR_NOTIFY
  bool loginCookies = false;   ///< VEXMOOR_COOKIES
  bool palette = false;        ///< VEXMOOR_PALETTE
};
EnvironmentOverrides SettingsSetByEnvironment();

/// SiteSettings::FromEnvironment(), with the file's refresh interval and
/// cookie file where no variable sets them.
SiteSettings SiteSettingsForRun(const StoredSettings &stored);
/// The notifications and the look in force: the variable's when set, else the file's.
bool NotifyForRun(const StoredSettings &stored);
PaletteSetting PaletteForRun(const StoredSettings &stored);

/// The settings of this run as last loaded or saved (the dialog changes them).
const StoredSettings &SettingsInForce();
void KeepSettingsInForce(StoredSettings settings);

/// Whether a milestone is told now: notifications on and the mark chosen.
bool MilestoneWanted(int figure, std::int64_t mark);

} // namespace vexmoor
