#include "video/commands.h"

#include "pack/message_box.h"
#include "video/av_number.h"
#include "video/refresh_progress.h"
#include "video/video_query.h"
#include "window/controls.h"
#include "window/texts.h"

namespace vexmoor {

void RefreshAllVideos() {
  const int rowCount = VideoTable.RowCount();
  NotifyRefreshProgress(0, rowCount);
  for (int row = 1; row <= rowCount; ++row) {
    const std::string reply = FetchVideoXml(RowAvNumber(row));
    if (IsUnknownVideo(reply)) {
      MarkUnknownVideo(row);
    } else {
      // Only a record brings the number back; a failed query says nothing.
      if (HasPlayCount(reply))
        MarkKnownVideo(row);
      FillVideoRow(row, reply);
    }
    NotifyRefreshProgress(row, rowCount);
  }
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
    VideoTable.Redraw();
  }
  AvNumberEdit.SetText({});
}

} // namespace vexmoor
