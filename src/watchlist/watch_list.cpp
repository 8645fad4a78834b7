#include "watchlist/watch_list.h"

#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "platform/user_dirs.h"
#include "text/cp936.h"
#include "watchlist/round_choices.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/texts.h"

#include <cstdio>

namespace vexmoor {

namespace {

std::string ChooseDirectory() {
  const std::string beside = ExecutableDirectory();
  // "" is the root directory, where the executable's path has one slash.
  const std::string besideOrRoot = beside.empty() ? "/" : beside;
  if (PathExists(beside + "/" + kWatchListFileName) || IsWritableDirectory(besideOrRoot))
    return beside;
  const std::string data = UserDataDirectory();
  // Nowhere else to go: beside the executable, where the save will fail and say so.
  return data.empty() ? beside : data + "/vexmoor";
}

} // namespace

std::string WatchListDirectory() {
  // Never destroyed: the list may still be saved as the process exits.
  static const auto *chosen = new std::string(ChooseDirectory());
  return *chosen;
}

std::string WatchListPath(const ProgramParts &parts) {
  return parts.directory + "/" + kWatchListFileName;
}

std::vector<std::string> DecodeWatchList(std::string_view bytes) {
  if (auto zero = bytes.find('\0'); zero != std::string_view::npos)
    bytes = bytes.substr(0, zero);
  return Cp936Split(bytes, '|');
}

std::string EncodeWatchList(const VideoList &list) {
  // Last row first, each entry followed by '|'; built front to back in one pass.
  std::string bytes;
  for (int index = list.Count() - 1; index >= 0; --index) {
    bytes += list.Row(index).entry;
    bytes += '|';
  }
  return bytes;
}

void ReadWatchList(ProgramParts &parts) {
  // Through a link to a regular file; anything else is neither read nor,
  // later, replaced.
  FileRead read = ReadListFile(WatchListPath(parts));
  parts.listRefused = read.fault;
  if (read.fault)
    std::fprintf(stderr, "vexmoor: the watch list is not read: %s; it is left as it is\n",
                 FileFaultText(read.fault).c_str());
  // The file holds the last row first: read back to front, the rows come
  // back in the order they were shown (reading front to back flipped the
  // list at every start).
  std::vector<std::string> entries = DecodeWatchList(read.bytes);
  parts.list.Reserve(std::size_t(parts.list.Count()) + entries.size());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    parts.list.Append(std::move(*it));
  parts.storedBytes = EncodeWatchList(parts.list);
  ApplyRoundChoices(parts, LoadRoundChoices(parts.directory));
  VideoTable.Redraw();
}

void LoadWatchList(ProgramParts &parts, std::function<void()> done) {
  ReadWatchList(parts);
  RefreshAllVideos(parts, std::move(done));
}

bool WriteWatchList(ProgramParts &parts, std::string *error, FileFaultKind *kind) {
  if (parts.listRefused) {
    if (error != nullptr)
      *error = FileFaultText(parts.listRefused);
    if (kind != nullptr)
      *kind = parts.listRefused.kind;
    return false;
  }
  const std::string &directory = parts.directory;
  if (!PathExists(directory) && !MakeDirectories(directory)) {
    if (error != nullptr)
      *error = "cannot make the directory " + EscapeControls(directory);
    if (kind != nullptr)
      *kind = FileFaultKind::kCannotWrite;
    return false;
  }
  std::string bytes = EncodeWatchList(parts.list);
  if (const FileFault fault = WriteListFile(WatchListPath(parts), bytes)) {
    if (error != nullptr)
      *error = FileFaultText(fault);
    if (kind != nullptr)
      *kind = fault.kind;
    return false;
  }
  parts.storedBytes = std::move(bytes);
  // A pin follows its row when a BV id became the AV number.
  SaveRoundChoices(parts);
  return true;
}

bool WatchListChanged(const ProgramParts &parts) {
  return EncodeWatchList(parts.list) != parts.storedBytes;
}

bool SaveWatchList(ProgramParts &parts, std::string *reason, FileFaultKind *kind) {
  std::string error;
  if (WriteWatchList(parts, &error, kind))
    return true;
  std::fprintf(stderr,
               "vexmoor: could not save the watch list to %s (%s); the previous file is kept\n",
               EscapeControls(WatchListPath(parts)).c_str(), error.c_str());
  if (reason != nullptr)
    *reason = error;
  return false;
}

std::string SaveFailureWhy(FileFaultKind kind) {
  switch (kind) {
  case FileFaultKind::kDirectory:
    return texts::kListIsDirectory;
  case FileFaultKind::kDevice:
    return texts::kListIsDevice;
  case FileFaultKind::kFifo:
  case FileFaultKind::kSocket:
    return texts::kListIsPipe;
  case FileFaultKind::kDanglingLink:
    return texts::kListLinkDangles;
  case FileFaultKind::kTooLarge:
    return texts::kListTooLarge;
  case FileFaultKind::kNone:
  case FileFaultKind::kCannotRead:
  case FileFaultKind::kCannotWrite:
    break;
  }
  return texts::kListCannotWrite;
}

std::string SaveFailureText(const ProgramParts &parts, std::string_view reason,
                            FileFaultKind kind) {
  // Paths and system messages are UTF-8; the rows are shown ten to a line,
  // and a very long list only in part, so the box stays on the screen.
  constexpr int kPerLine = 10;
  constexpr int kShown = 300;
  std::string rows;
  const int rowCount = parts.list.Count();
  for (int row = rowCount, shown = 0; row >= 1; --row, ++shown) {
    if (shown == kShown) {
      rows += texts::kSaveFailedMore + std::to_string(rowCount) + texts::kSaveFailedCount;
      break;
    }
    if (shown > 0 && shown % kPerLine == 0)
      rows += '\n';
    rows += parts.list.Row(row - 1).entry + "|";
  }
  // The system's words are English: a line of ours says what they mean.
  return texts::kSaveFailedMessage + "\n" + texts::kSaveFailedReason + SaveFailureWhy(kind) + "\n" +
         texts::kSaveFailedSystem + Utf8ToCp936(reason) + "\n" + texts::kSaveFailedFile +
         Utf8ToCp936(WatchListPath(parts)) + texts::kSaveFailedKept + "\n" +
         texts::kSaveFailedRows + "\n" + rows;
}

void ShowSaveFailure(const ProgramParts &parts, std::string_view reason, FileFaultKind kind) {
  pack::MessageBox(nullptr, SaveFailureText(parts, reason, kind), texts::kBoxCaption,
                   pack::kIconWarning, {texts::kConfirm});
}

} // namespace vexmoor
