#include "video/commands.h"

#include "pack/message_box.h"
#include "video/record.h"
#include "video/video_query.h"
#include "window/controls.h"
#include "window/texts.h"

namespace vexmoor {

void RefreshAllVideos() {
  const int rowCount = VideoTable.RowCount();
  BeginRecording();
  for (int row = 1; row <= rowCount; ++row) {
    const std::string reply = FetchVideoXml(VideoTable.GetCellText(row, 2));
    if (IsUnknownVideo(reply))
      VideoTable.SetCellText(row, 2, texts::kInvalidAvMarker);
    else
      FillVideoRow(row, reply);
    if (HasPlayCount(reply))
      RecordVideoRow(row);
  }
  EndRecording();
  VideoTable.Redraw();
}

namespace {

void Tell(const std::string &message, const std::string &buttonLabel) {
  pack::MessageBox(&MainWindow, message, texts::kBoxCaption, pack::kIconInformation, {buttonLabel});
}

} // namespace

void AddVideo() {
  const std::string reply = FetchVideoXml(AvNumberEdit.GetText());
  if (IsUnknownVideo(reply)) {
    Tell(texts::kInvalidAvMessage, texts::kInvalidAvButton);
  } else if (!HasPlayCount(reply)) {
    Tell(texts::kUnknownErrorMessage, texts::kConfirm);
  } else {
    const int row = VideoTable.AppendRow();
    FillVideoRow(row, reply);
    VideoTable.SetCellText(row, 2, AvNumberEdit.GetText());
    RecordAddedRow(row);
    VideoTable.Redraw();
  }
  AvNumberEdit.SetText({});
}

} // namespace vexmoor
