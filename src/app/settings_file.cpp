/*
 * Reads and writes the settings file, and decides between it and the environment for the current
 * run. Parsing starts from the defaults and replaces a value only when its text is valid, so a
 * damaged line costs only that one setting. The ForRun functions then put a variable ahead of the
 * stored value. One process-wide copy holds the settings in force, which the dialog replaces and
 * the milestone check reads on each call.
 */
#include "app/settings_file.h"

#include "history/milestones.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "video/pacing.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vexmoor {

namespace {

// The position is the figure number used in MilestoneMark, and the names are part of the file
// format: reordering or renaming them changes what existing files mean.
constexpr const char *kFigureNames[] = {"plays", "danmaku", "comments", "favourites", "coins"};

std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number. "10000x" stops early, an empty text is an error and a value
  // too large for 64 bits is out of range; all three give nothing.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// One bad item rejects the whole list, while an empty text is a valid list with no marks. From
// "plays:10000,coins:10000" the first item gives figure 0 and the second figure 4, each with mark
// 10000. A comma at the end is accepted, because the rest is then empty and the loop stops; an
// empty item between two commas is refused for want of a colon.
std::optional<std::vector<MilestoneMark>> Milestones(std::string_view text) {
  const std::vector<MilestoneMark> known = AllMilestoneMarks();
  std::vector<MilestoneMark> marks;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos)
      return std::nullopt;
    const auto name =
        std::find(std::begin(kFigureNames), std::end(kFigureNames), item.substr(0, colon));
    const auto mark = Number(item.substr(colon + 1));
    if (name == std::end(kFigureNames) || !mark)
      return std::nullopt;
    const MilestoneMark one{int(name - std::begin(kFigureNames)), *mark};
    // Only marks the history keeps; each once.
    if (std::find(known.begin(), known.end(), one) == known.end())
      return std::nullopt;
    if (std::find(marks.begin(), marks.end(), one) == marks.end())
      marks.push_back(one);
  }
  return marks;
}

// Set and not empty, as the site's settings count a variable.
const char *Variable(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A function-local static, made at first use. Until KeepSettingsInForce is called it holds the
// defaults.
StoredSettings &InForce() {
  static StoredSettings settings;
  return settings;
}

} // namespace

std::vector<MilestoneMark> AllMilestoneMarks() {
  std::vector<MilestoneMark> marks;
  for (const history::MilestoneMarks &figure : history::kMilestoneMarks)
    for (std::int64_t mark : figure.marks)
      if (mark != 0)
        marks.push_back({figure.figure, mark});
  return marks;
}

std::string FormatStoredSettings(const StoredSettings &s) {
  const auto onOff = [](bool on) { return on ? "on" : "off"; };
  std::string text = "refresh_seconds=" + std::to_string(s.refreshSeconds) + "\n";
  text += std::string("notify=") + onOff(s.notify) + "\nmilestones=";
  // The figure indexes kFigureNames directly, so it must be 0 to 4. With no marks chosen the line
  // is just "milestones=", which reads back as none and not as the default set.
  for (std::size_t i = 0; i < s.milestones.size(); ++i)
    text += (i > 0 ? "," : "") + std::string(kFigureNames[s.milestones[i].figure]) + ":" +
            std::to_string(s.milestones[i].mark);
  text += std::string("\nclose_to_tray=") + onOff(s.closeToTray) + "\n";
  text += std::string("close_hint_told=") + onOff(s.closeHintTold) + "\n";
  text += "cookies=" + s.loginCookies + "\n";
  text += std::string("palette=") + PaletteName(s.palette) + "\n";
  return text;
}

StoredSettings ParseStoredSettings(std::string_view text) {
  StoredSettings s;
  // Lines are applied in order, so when a key is repeated the last valid value stands.
  for (const auto &[key, value] : ParseSettingLines(text)) {
    if (key == "refresh_seconds") {
      const RefreshIntervalSetting refresh = ParseRefreshSeconds(value.c_str());
      // An out-of-range or unreadable number comes with a warning and is dropped. Empty text is
      // refused separately, so that it cannot count as a choice.
      if (!refresh.warning && !value.empty())
        s.refreshSeconds = int(refresh.interval.count());
    } else if (key == "notify") {
      // value_or falls back on the value already held, so a word that is neither on nor off
      // changes nothing.
      s.notify = ParseOnOff(value).value_or(s.notify);
    } else if (key == "milestones") {
      if (auto marks = Milestones(value))
        s.milestones = std::move(*marks);
    } else if (key == "close_to_tray") {
      s.closeToTray = ParseOnOff(value).value_or(s.closeToTray);
    } else if (key == "close_hint_told") {
      s.closeHintTold = ParseOnOff(value).value_or(s.closeHintTold);
    } else if (key == "cookies") {
      // A path of control characters could only be a broken file.
      if (std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20; }))
        s.loginCookies = value;
    } else if (key == "palette") {
      s.palette = ParsePalette(value).value_or(s.palette);
    }
  }
  return s;
}

StoredSettings LoadStoredSettings(const std::string &directory, bool tell) {
  const std::string path = directory + "/" + kSettingsFileName;
  const FileRead read = ReadListFile(path, kMaxSettingsFileBytes);
  if (read.fault) {
    if (!tell)
      return {};
    std::fprintf(stderr, "vexmoor: the settings file is ignored: %s\n",
                 FileFaultText(read.fault).c_str());
    return {};
  }
  // A missing file is the normal first start and gives the defaults without a message.
  return read.exists ? ParseStoredSettings(read.bytes) : StoredSettings();
}

bool SaveStoredSettings(const std::string &directory, const StoredSettings &settings,
                        std::string *error) {
  const FileFault fault = ReplacePrivateFile(directory + "/" + kSettingsFileName,
                                                       FormatStoredSettings(settings));
  if (fault && error != nullptr)
    *error = FileFaultText(fault);
  return !fault;
}

EnvironmentOverrides SettingsSetByEnvironment() {
  EnvironmentOverrides set;
  // A variable that is set but does not parse counts as not set, so the file's interval applies
  // and the dialog leaves the field open. The palette below works the same way, while the other
  // two need only be non-empty.
  if (const char *value = Variable("VEXMOOR_REFRESH_SECONDS"))
    set.refreshSeconds = !ParseRefreshSeconds(value).warning;
  set.notify = Variable("VEXMOOR_NOTIFY") != nullptr;
  set.loginCookies = Variable("VEXMOOR_COOKIES") != nullptr;
  if (const char *value = Variable("VEXMOOR_PALETTE"))
    set.palette = ParsePalette(value).has_value();
  return set;
}

SiteSettings SiteSettingsForRun(const StoredSettings &stored) {
  SiteSettings settings = SiteSettings::FromEnvironment();
  const EnvironmentOverrides set = SettingsSetByEnvironment();
  // The environment's settings are the base and the file fills in only what no variable claims.
  // With 120 stored and no variable, the interval becomes 120 seconds; with a valid variable, the
  // stored 120 is ignored.
  if (!set.refreshSeconds)
    settings.refreshInterval = std::chrono::seconds(stored.refreshSeconds);
  if (!set.loginCookies && !stored.loginCookies.empty())
    settings.loginCookies = CheckedLoginCookies(
        stored.loginCookies,
        "the cookies file \"" + PrintableAscii(stored.loginCookies) + "\" of " + kSettingsFileName);
  return settings;
}

bool NotifyForRun(const StoredSettings &stored) {
  if (const char *value = Variable("VEXMOOR_NOTIFY"))
    return std::strcmp(value, "0") != 0;
  return stored.notify;
}

PaletteSetting PaletteForRun(const StoredSettings &stored) {
  // A palette name that does not parse falls through to the stored one, in step with
  // SettingsSetByEnvironment.
  if (const char *value = Variable("VEXMOOR_PALETTE"))
    if (const auto palette = ParsePalette(value))
      return *palette;
  return stored.palette;
}

// The reference is to the shared copy itself: a later KeepSettingsInForce changes what it shows,
// so copy it to keep a snapshot.
const StoredSettings &SettingsInForce() { return InForce(); }

void KeepSettingsInForce(StoredSettings settings) { InForce() = std::move(settings); }

bool MilestoneWanted(int figure, std::int64_t mark) {
  // Evaluated afresh for each milestone, so choices saved in the dialog hold from the next one.
  // Figure and mark must both match a chosen entry exactly.
  const StoredSettings &s = SettingsInForce();
  return NotifyForRun(s) && std::find(s.milestones.begin(), s.milestones.end(),
                                      MilestoneMark{figure, mark}) != s.milestones.end();
}

} // namespace vexmoor
