#include "watchlist/watch_list.h"

#include "window/controls.h"
#include "platform/files.h"
#include "text/cp936.h"
#include "video/commands.h"

#include <cstdio>

namespace vexmoor {

namespace {

std::string &DirectoryOverride() {
  static std::string directory;
  return directory;
}

} // namespace

void OverrideWatchListDirectory(std::string directory) {
  DirectoryOverride() = std::move(directory);
}

std::string WatchListPath() {
  const std::string &directory =
      DirectoryOverride().empty() ? ExecutableDirectory() : DirectoryOverride();
  return directory + "/zuvure.ini";
}

std::vector<std::string> DecodeWatchList(std::string_view bytes) {
  if (auto zero = bytes.find('\0'); zero != std::string_view::npos)
    bytes = bytes.substr(0, zero);
  return Cp936Split(bytes, '|');
}

std::string EncodeWatchList() {
  // Last row first, each entry followed by '|'; built front to back in one pass.
  const int rowCount = VideoTable.RowCount();
  std::string bytes;
  for (int row = rowCount; row >= 1; --row) {
    bytes += VideoTable.GetCellText(row, 2);
    bytes += '|';
  }
  return bytes;
}

void LoadWatchList() {
  const std::vector<std::string> entries = DecodeWatchList(ReadWholeFile(WatchListPath()));
  for (const std::string &entry : entries) {
    const int row = VideoTable.AppendRow();
    VideoTable.SetCellText(row, 2, entry);
  }
  VideoTable.Redraw();
  RefreshAllVideos();
}

void SaveWatchList() {
  const std::string path = WatchListPath();
  std::string error;
  if (!WriteFileAtomically(path, EncodeWatchList(), &error))
    std::fprintf(stderr,
                 "vexmoor: could not save the watch list to %s (%s); the previous file is kept\n",
                 path.c_str(), error.c_str());
}

} // namespace vexmoor
