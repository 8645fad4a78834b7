#pragma once

// The window's own settings, kept beside the list in "vexmoor-window.ini":
// its place and size, the table's column widths, its sort and how figures
// read. Lines of key=value; a line or a file that does not read is ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

inline constexpr const char *kWindowSettingsFileName = "vexmoor-window.ini";

struct WindowSettings {
  std::string geometry;    ///< WindowHost::SaveGeometry's bytes; empty: the design's place
  std::vector<int> widths; ///< one a column; empty: the design's
  int sortColumn = 0;      ///< 0: the list's own order
  int sortWay = 0;
  bool sortDescending = false;
  bool wanYi = false;
  bool operator==(const WindowSettings &) const = default;
};

/// The file's text: "geometry=<hex>", "widths=120,100,...", "sort=3,0,1", "units=wanyi".
std::string FormatWindowSettings(const WindowSettings &settings);
/// Reads what it can; unknown keys, bad values and bad lines are skipped.
WindowSettings ParseWindowSettings(std::string_view text);

/// Read from and written to `directory` (atomically); a failed write is only
/// told on standard error (the list matters, the window's place does not).
WindowSettings LoadWindowSettings(const std::string &directory);
void SaveWindowSettings(const std::string &directory, const WindowSettings &settings);

/// The window and the table as they are now, and put back as they were.
WindowSettings CurrentWindowSettings();
void ApplyWindowSettings(const WindowSettings &settings);

} // namespace vexmoor
