#include "watchlist/mouse_commands.h"

#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/texts.h"

#include <algorithm>

namespace vexmoor {

void OnControlClick(ProgramParts &parts, pack::Handle, pack::Handle control, std::uintptr_t,
                    std::intptr_t, int kind) {
  if (kind != pack::kKindButton)
    return;
  if (control == AddButton.handle()) {
    if (!AvNumberEdit.GetText().empty())
      AddVideo(parts);
  } else if (control == DeleteButton.handle()) {
    DeleteSelectedVideo(parts);
  }
}

void OnControlDoubleClick(ProgramParts &parts, pack::Handle, pack::Handle, std::uintptr_t,
                          std::intptr_t, int kind) {
  if (kind != pack::kKindReportList)
    return;
  OpenSelectedVideoPage(parts);
}

namespace {

std::vector<std::uint64_t> SelectedIds(const ProgramParts &parts) {
  std::vector<std::uint64_t> ids;
  for (int row : VideoTable.SelectedRows())
    if (row >= 1 && row <= parts.list.Count())
      ids.push_back(parts.list.Row(row - 1).id);
  return ids;
}

} // namespace

std::vector<std::pair<int, VideoRow>> DeleteRows(ProgramParts &parts,
                                                 const std::vector<std::uint64_t> &ids) {
  std::vector<std::pair<int, VideoRow>> gone;
  for (std::uint64_t id : ids) {
    const int index = parts.list.IndexOf(id);
    if (index >= 0)
      gone.emplace_back(index, parts.list.Row(index));
  }
  // From the bottom up, so that each index is still the row's own; undone
  // from the top down, each goes back where it stood.
  std::sort(gone.begin(), gone.end(),
            [](const auto &a, const auto &b) { return a.first > b.first; });
  for (const auto &[index, row] : gone)
    parts.list.Remove(index);
  std::reverse(gone.begin(), gone.end());
  if (!gone.empty())
    parts.lastDeleted = gone;
  if (!gone.empty() && parts.listChanged)
    parts.listChanged();
  return gone;
}

void DeleteSelectedVideo(ProgramParts &parts) {
  // At once, whatever a round is doing: the round's outcomes find their rows by id.
  const std::vector<std::uint64_t> ids = SelectedIds(parts);
  if (ids.empty()) {
    pack::MessageBox(&MainWindow, texts::kNoSelectionMessage, texts::kBoxCaption,
                     pack::kIconInformation, {texts::kConfirm});
    return;
  }
  if (parts.forwardRemove) {
    parts.forwardRemove(ids);
    return;
  }
  DeleteRows(parts, ids);
}

std::string VideoPageAddress(const Settings &settings, std::string_view avText) {
  std::string address = settings.queryInterface == QueryInterface::kWeb ? "https://" : "http://";
  address += settings.pageHost;
  address += "/video/av";
  address += avText;
  return address;
}

void OpenSelectedVideoPage(ProgramParts &parts) {
  const int row = VideoTable.SelectedRow();
  if (row == 0)
    return;
  std::string av = VideoTable.GetCellText(row, kAvColumn);
  // The JSON interface's rows the site no longer shows keep their number for their page.
  if (parts.settings.queryInterface == QueryInterface::kWeb && av == texts::kInvalidAvMarker &&
      row <= parts.list.Count())
    av = parts.list.Row(row - 1).entry;
  OpenWebAddress(Cp936ToUtf8(VideoPageAddress(parts.settings, av)));
}

} // namespace vexmoor
