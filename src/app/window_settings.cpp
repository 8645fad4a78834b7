/*
 * Turns the window's place, column widths, sort and unit choice into short key=value text and
 * back, and keeps that text in a file. On the way out the settings are read from the global window
 * and table, formatted and written; on the way in they are read, parsed and applied. The caller
 * joins capture to save and load to apply, as neither pair calls the other. Parsing starts from
 * the defaults, so a damaged geometry, widths or sort line costs that one setting and no more.
 */
#include "app/window_settings.h"

#include "platform/files.h"
#include "window/controls.h"

#include <charconv>
#include <cstdio>

namespace vexmoor {

namespace {

// The whole text must be one int: "12" and "-5" read, while "", "12px", " 12" and a number too
// large for int give none.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// One bad piece rejects the whole list, so "120,,90" gives none. Empty text gives an empty list,
// and a comma at the very end is let pass: "120," gives just 120.
std::optional<std::vector<int>> Numbers(std::string_view text) {
  std::vector<int> values;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const auto value = Number(text.substr(0, comma));
    if (!value)
      return std::nullopt;
    values.push_back(*value);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return values;
}

// Geometry is raw bytes that could hold a line break or a zero; as hex it stays on one line. The
// loop takes unsigned char because a negative char would index before the digits.
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view text) {
  if (text.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    // Checking the end as well as the error refuses a pair such as "4g", where reading stops after
    // one digit.
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2)
      return std::nullopt;
    out += char(value);
  }
  return out;
}

} // namespace

std::string FormatWindowSettings(const WindowSettings &s) {
  std::string text = "geometry=" + Hex(s.geometry) + "\nwidths=";
  for (std::size_t i = 0; i < s.widths.size(); ++i)
    text += (i > 0 ? "," : "") + std::to_string(s.widths[i]);
  text += "\nsort=" + std::to_string(s.sortColumn) + "," + std::to_string(s.sortWay) + "," +
          (s.sortDescending ? "1" : "0");
  text += std::string("\nunits=") + (s.wanYi ? "wanyi" : "digits") + "\n";
  return text;
}

WindowSettings ParseWindowSettings(std::string_view text) {
  WindowSettings s;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // With Windows line ends the '\r' would stay in the value, and "wanyi" or the last number
    // would no longer match.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "geometry") {
      if (auto bytes = Unhex(value))
        s.geometry = std::move(*bytes);
    } else if (key == "widths") {
      if (auto widths = Numbers(value))
        s.widths = std::move(*widths);
    } else if (key == "sort") {
      const auto sort = Numbers(value);
      // The line counts whole or not at all: "3,0,1" is column 3, way 0, descending, while two
      // numbers or a negative column change nothing.
      if (sort && sort->size() == 3 && (*sort)[0] >= 0 && (*sort)[1] >= 0) {
        s.sortColumn = (*sort)[0];
        s.sortWay = (*sort)[1];
        s.sortDescending = (*sort)[2] != 0;
      }
    } else if (key == "units") {
      s.wanYi = value == "wanyi";
    }
  }
  return s;
}

WindowSettings LoadWindowSettings(const std::string &directory) {
  const FileRead read = ReadSmallFile(directory + "/" + kWindowSettingsFileName);
  if (read.fault) {
    std::fprintf(stderr, "vexmoor: %s; the window takes its first place and size\n",
                 FileFaultText(read.fault).c_str());
    return {};
  }
  return ParseWindowSettings(read.bytes);
}

void SaveWindowSettings(const std::string &directory, const WindowSettings &settings) {
  std::string error;
  if (!WriteFileAtomically(directory + "/" + kWindowSettingsFileName,
                           FormatWindowSettings(settings), &error))
    std::fprintf(stderr, "vexmoor: could not save the window's settings in %s (%s)\n",
                 directory.c_str(), error.c_str());
}

WindowSettings CurrentWindowSettings() {
  WindowSettings s;
  s.geometry = MainWindow.SaveGeometry();
  s.widths = VideoTable.ColumnWidths();
  const pack::SortOrder sort = VideoTable.CurrentSort();
  s.sortColumn = sort.column;
  s.sortWay = sort.way;
  s.sortDescending = sort.descending;
  s.wanYi = VideoTable.WanYi();
  return s;
}

void ApplyWindowSettings(const WindowSettings &s) {
  if (!s.geometry.empty())
    MainWindow.RestoreGeometry(s.geometry);
  // Widths go by position, so a list saved for another number of columns is dropped, as is the
  // empty default.
  if (s.widths.size() == std::size_t(VideoTable.ColumnCount()))
    VideoTable.SetColumnWidths(s.widths);
  VideoTable.SortBy({s.sortColumn, s.sortWay, s.sortDescending});
  if (s.wanYi)
    VideoTable.SetWanYi(true);
}

} // namespace vexmoor
