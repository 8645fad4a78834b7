#include "watchlist/mouse_commands.h"

#include "window/controls.h"
#include "window/texts.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "video/site_settings.h"
#include "platform/shell.h"
#include "video/commands.h"

namespace vexmoor {

void OnControlClick(pack::Handle, pack::Handle control, std::uintptr_t, std::intptr_t, int kind) {
  if (kind != pack::kKindButton)
    return;
  if (control == AddButton.handle()) {
    if (!AvNumberEdit.GetText().empty())
      AddVideo();
  } else if (control == DeleteButton.handle()) {
    DeleteSelectedVideo();
  }
}

void OnControlDoubleClick(pack::Handle, pack::Handle, std::uintptr_t, std::intptr_t, int kind) {
  if (kind != pack::kKindReportList)
    return;
  OpenSelectedVideoPage();
}

void DeleteSelectedVideo() {
  const int row = VideoTable.SelectedRow();
  if (row != 0) {
    VideoTable.DeleteRow(row);
    return;
  }
  pack::MessageBox(&MainWindow, texts::kNoSelectionMessage, texts::kBoxCaption,
                   pack::kIconInformation, {texts::kConfirm});
}

std::string VideoPageAddress(std::string_view avText) {
  const Settings &settings = CurrentSettings();
  std::string address = settings.queryInterface == QueryInterface::kWeb ? "https://" : "http://";
  address += settings.pageHost;
  address += "/video/av";
  address += avText;
  return address;
}

void OpenSelectedVideoPage() {
  const int row = VideoTable.SelectedRow();
  if (row == 0)
    return;
  OpenWebAddress(Cp936ToUtf8(VideoPageAddress(VideoTable.GetCellText(row, 2))));
}

} // namespace vexmoor
