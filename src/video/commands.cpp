/*
 * Refreshes the table's rows, or adds one from the number box, through the web or the XML
 * interface as the settings say. A query ends as an unknown video, a failure or figures, and only
 * figures are recorded. A refresh keeps all its rows between BeginRecording and EndRecording and
 * marks failures on the row, while adding a video reports them in a message box.
 */
#include "video/commands.h"

#include "pack/message_box.h"
#include "video/site_settings.h"
#include "video/av_number.h"
#include "video/record.h"
#include "video/refresh_marks.h"
#include "video/refresh_progress.h"
#include "video/video_query.h"
#include "video/web_query.h"
#include "window/controls.h"
#include "window/texts.h"

namespace vexmoor {

namespace {

bool UsesWebInterface() { return CurrentSettings().queryInterface == QueryInterface::kWeb; }

bool IsAllDigits(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void RefreshRowFromWeb(int row) {
  // RowAvNumber gives the kept number even while column 2 shows the marker, so a row marked
  // unknown is queried again by its number.
  const std::string avText = RowAvNumber(row);
  const WebOutcome outcome = QueryVideoWeb(avText);
  if (outcome.kind == WebOutcome::Kind::kFailed) {
    MarkRowNotRefreshed(row, outcome.why);
    return;
  }
  ClearRowNotRefreshed(row);
  if (outcome.kind == WebOutcome::Kind::kUnknown) {
    MarkUnknownVideo(row);
    return;
  }
  // Has to run before column 2 is set to the reply's aid: run later, it would put the kept text
  // back over it.
  MarkKnownVideo(row);
  FillVideoRowFromWeb(row, outcome.video);
  // A BV id or an address saved by hand becomes the AV number it names.
  if (!IsAllDigits(avText))
    VideoTable.SetCellText(row, 2, outcome.video.aid);
  RecordVideoRow(row);
}

} // namespace

void RefreshAllVideos() {
  const int rowCount = VideoTable.RowCount();
  BeginRecording();
  NotifyRefreshProgress(0, rowCount);
  for (int row = 1; row <= rowCount; ++row) {
    if (UsesWebInterface()) {
      RefreshRowFromWeb(row);
      NotifyRefreshProgress(row, rowCount);
      continue;
    }
    const std::string reply = FetchVideoXml(RowAvNumber(row));
    if (IsUnknownVideo(reply)) {
      ClearRowNotRefreshed(row);
      MarkUnknownVideo(row);
    } else {
      // Only a record brings the number back; a failed query says nothing.
      if (HasPlayCount(reply))
        MarkKnownVideo(row);
      FillVideoRow(row, reply);
      // An empty text from XmlRefreshFailure means that the row counts as refreshed.
      if (const std::string why = XmlRefreshFailure(reply); why.empty())
        ClearRowNotRefreshed(row);
      else
        MarkRowNotRefreshed(row, why);
      if (HasPlayCount(reply))
        RecordVideoRow(row);
    }
    NotifyRefreshProgress(row, rowCount);
  }
  EndRecording();
  VideoTable.Redraw();
}

namespace {

void Tell(const std::string &message, const std::string &buttonLabel) {
  pack::MessageBox(&MainWindow, message, texts::kBoxCaption, pack::kIconInformation, {buttonLabel});
}

void AddVideoFromWeb() {
  const WebOutcome outcome = QueryVideoWeb(AvNumberEdit.GetText());
  if (outcome.kind == WebOutcome::Kind::kUnknown) {
    Tell(texts::kInvalidAvMessage, texts::kInvalidAvButton);
  } else if (outcome.kind == WebOutcome::Kind::kFailed) {
    Tell(texts::kUnknownErrorMessage, texts::kConfirm);
  } else {
    // The row is appended only once figures are there, so an unknown video or a failure adds no
    // empty row.
    const int row = VideoTable.AppendRow();
    FillVideoRowFromWeb(row, outcome.video);
    VideoTable.SetCellText(row, 2, outcome.video.aid);
    RecordAddedRow(row);
    VideoTable.Redraw();
  }
}

} // namespace

void AddVideo() {
  if (UsesWebInterface()) {
    AddVideoFromWeb();
    AvNumberEdit.SetText({});
    return;
  }
  const std::string reply = FetchVideoXml(AvNumberEdit.GetText());
  if (IsUnknownVideo(reply)) {
    Tell(texts::kInvalidAvMessage, texts::kInvalidAvButton);
  } else if (!HasPlayCount(reply)) {
    Tell(texts::kUnknownErrorMessage, texts::kConfirm);
  } else {
    const int row = VideoTable.AppendRow();
    FillVideoRow(row, reply);
    // Column 2 gets the text as typed here, where the web path writes the reply's aid.
    VideoTable.SetCellText(row, 2, AvNumberEdit.GetText());
    RecordAddedRow(row);
    VideoTable.Redraw();
  }
  // The box is emptied whatever the outcome, so this comes after its last reading.
  AvNumberEdit.SetText({});
}

} // namespace vexmoor
