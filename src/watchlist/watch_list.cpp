#include "watchlist/watch_list.h"

#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/user_dirs.h"
#include "text/cp936.h"
#include "video/av_number.h"
#include "video/commands.h"
#include "window/controls.h"
#include "window/texts.h"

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

bool SaveWatchList(std::string *reason) {
  std::string error;
  if (WriteWatchList(&error))
    return true;
  std::fprintf(stderr,
               "vexmoor: could not save the watch list to %s (%s); the previous file is kept\n",
               WatchListPath().c_str(), error.c_str());
  if (reason != nullptr)
    *reason = error;
  return false;
}

std::string SaveFailureText(std::string_view reason) {
  // Paths and system messages are UTF-8; the rows are shown ten to a line,
  // and a very long list only in part, so the box stays on the screen.
  constexpr int kPerLine = 10;
  constexpr int kShown = 300;
  std::string rows;
  const int rowCount = VideoTable.RowCount();
  for (int row = rowCount, shown = 0; row >= 1; --row, ++shown) {
    if (shown == kShown) {
      rows += texts::kSaveFailedMore + std::to_string(rowCount) + texts::kSaveFailedCount;
      break;
    }
    if (shown > 0 && shown % kPerLine == 0)
      rows += '\n';
    rows += RowAvNumber(row) + "|";
  }
  return texts::kSaveFailedMessage + "\n" + texts::kSaveFailedReason + Utf8ToCp936(reason) + "\n" +
         texts::kSaveFailedFile + Utf8ToCp936(WatchListPath()) + texts::kSaveFailedKept + "\n" +
         texts::kSaveFailedRows + "\n" + rows;
}

void ShowSaveFailure(std::string_view reason) {
  pack::MessageBox(nullptr, SaveFailureText(reason), texts::kBoxCaption, pack::kIconWarning,
                   {texts::kConfirm});
}

} // namespace vexmoor
