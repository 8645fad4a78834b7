#include "watchlist/mouse_commands.h"

#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/texts.h"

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

// `id` names the row selected when the command was asked (0: none was).
void DeleteRowOf(ProgramParts &parts, int selected, std::uint64_t id) {
  if (selected == 0) {
    pack::MessageBox(&MainWindow, texts::kNoSelectionMessage, texts::kBoxCaption,
                     pack::kIconInformation, {texts::kConfirm});
    return;
  }
  const int index = parts.list.IndexOf(id);
  if (index >= 0) {
    parts.lastDeleted.emplace(index, parts.list.Row(index));
    VideoTable.DeleteRow(index + 1);
  }
}

} // namespace

void DeleteSelectedVideo(ProgramParts &parts) {
  const int selected = VideoTable.SelectedRow();
  const std::uint64_t id =
      selected >= 1 && selected <= parts.list.Count() ? parts.list.Row(selected - 1).id : 0;
  if (parts.Idle()) {
    DeleteRowOf(parts, selected, id);
    return;
  }
  // Behind the running query, in the order asked, as one thread would.
  parts.Submit([&parts, selected, id](VideoSource &) -> QueryWorker::Continuation {
    return [&parts, selected, id] { DeleteRowOf(parts, selected, id); };
  });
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
