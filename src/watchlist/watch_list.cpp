#include "watchlist/watch_list.h"

#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "text/cp936.h"
#include "video/commands.h"
#include "window/controls.h"
#include "window/texts.h"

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

bool SaveWatchList(std::string *reason) {
  const std::string path = WatchListPath();
  std::string error;
  if (WriteFileAtomically(path, EncodeWatchList(), &error))
    return true;
  std::fprintf(stderr,
               "vexmoor: could not save the watch list to %s (%s); the previous file is kept\n",
               path.c_str(), error.c_str());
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
    rows += VideoTable.GetCellText(row, 2) + "|";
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
