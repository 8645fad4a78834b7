#include "watchlist/watch_list.h"

#include "platform/files.h"
#include "platform/user_dirs.h"
#include "text/cp936.h"
#include "video/av_number.h"
#include "video/commands.h"
#include "window/controls.h"

#include <cstdio>

namespace vexmoor {

namespace {

constexpr const char *kFileName = "zuvure.ini";

// Never destroyed: the list may still be saved as the process exits (the
// display lost), after static objects made later than that hook are gone.
std::string &DirectoryOverride() {
  static auto *directory = new std::string;
  return *directory;
}

// The bytes of the list as last loaded or written; a save of the same bytes
// would change nothing.
std::string &StoredBytes() {
  static auto *bytes = new std::string;
  return *bytes;
}

std::string ChooseDirectory() {
  const std::string beside = ExecutableDirectory();
  // "" is the root directory, where the executable's path has one slash.
  const std::string besideOrRoot = beside.empty() ? "/" : beside;
  if (PathExists(beside + "/" + kFileName) || IsWritableDirectory(besideOrRoot))
    return beside;
  const std::string data = UserDataDirectory();
  // Nowhere else to go: beside the executable, where the save will fail and say so.
  return data.empty() ? beside : data + "/vexmoor";
}

} // namespace

void OverrideWatchListDirectory(std::string directory) {
  DirectoryOverride() = std::move(directory);
}

std::string WatchListDirectory() {
  if (!DirectoryOverride().empty())
    return DirectoryOverride();
  static const auto *chosen = new std::string(ChooseDirectory());
  return *chosen;
}

std::string WatchListPath() { return WatchListDirectory() + "/" + kFileName; }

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
    bytes += RowAvNumber(row);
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
  StoredBytes() = EncodeWatchList();
  VideoTable.Redraw();
  RefreshAllVideos();
}

bool WriteWatchList(std::string *error) {
  const std::string directory = WatchListDirectory();
  if (!PathExists(directory) && !MakeDirectories(directory)) {
    if (error != nullptr)
      *error = "cannot make the directory " + directory;
    return false;
  }
  std::string bytes = EncodeWatchList();
  if (!WriteFileAtomically(WatchListPath(), bytes, error))
    return false;
  StoredBytes() = std::move(bytes);
  return true;
}

bool WatchListChanged() { return EncodeWatchList() != StoredBytes(); }

void SaveWatchList() {
  std::string error;
  if (!WriteWatchList(&error))
    std::fprintf(stderr,
                 "vexmoor: could not save the watch list to %s (%s); the previous file is kept\n",
                 WatchListPath().c_str(), error.c_str());
}

} // namespace vexmoor
