/*
 * Keeps a row's number in its row data while column 2 shows the marker; whether that data exists
 * is the state all three functions test.
 */
#include "video/av_number.h"

#include "window/controls.h"
#include "window/texts.h"

namespace vexmoor {

std::string RowAvNumber(int row) {
  if (std::optional<std::string> kept = VideoTable.RowData(row))
    return *kept;
  return VideoTable.GetCellText(row, 2);
}

void MarkUnknownVideo(int row) {
  // A second marking skips this block, so the marker never overwrites the kept number.
  if (!VideoTable.RowData(row)) {
    std::string shown = VideoTable.GetCellText(row, 2);
    if (shown == texts::kInvalidAvMarker)
      return;
    VideoTable.SetRowData(row, std::move(shown));
  }
  VideoTable.SetCellText(row, 2, texts::kInvalidAvMarker);
}

void MarkKnownVideo(int row) {
  if (std::optional<std::string> kept = VideoTable.RowData(row)) {
    VideoTable.SetCellText(row, 2, *kept);
    VideoTable.SetRowData(row, std::nullopt);
  }
}

} // namespace vexmoor
