/*
 * Shows the followed uploaders in a panel, follows the uploader of the selected video, and draws
 * an uploader's followers over time. The panel keeps no uploader ids of its own: its rows stand in
 * the order of the watch's states, and a click looks the id up by row number. Commands do nothing
 * when no watch is registered, except the chart, which needs only the history. The chart reads
 * through its own store reader, shared by the functions that feed it.
 */
#include "watchlist/uploader_commands.h"

#include "history/store_followers.h"
#include "pack/chart_window.h"
#include "pack/list_dialog.h"
#include "pack/message_box.h"
#include "platform/shell.h"
#include "video/uploader_id.h"
#include "watchlist/program_parts.h"
#include "watchlist/uploader_watch.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/texts.h"
#include "window/uploader_texts.h"

#include <QWidget>

#include <memory>

namespace vexmoor {

namespace {

// Set on the dialog when it opens and searched for by OpenPanel, so both must use this name.
constexpr const char *kPanelName = "UploaderPanel";

// Compared with the button number the dialog reports, so the order must follow the buttons in
// texts::kPanelButtons.
enum PanelButton { kOpenSpace, kFollowerChart, kUnfollow };

QWidget *OpenPanel() {
  QWidget *window = MainWindow.widget();
  if (window == nullptr)
    return nullptr;
  // Direct children only, and a hidden panel does not count as open.
  for (QWidget *panel : window->findChildren<QWidget *>(kPanelName, Qt::FindDirectChildrenOnly))
    if (panel->isVisible())
      return panel;
  return nullptr;
}

} // namespace

void RefreshUploaderPanel(ProgramParts &parts) {
  QWidget *panel = OpenPanel();
  if (panel == nullptr || parts.uploaders == nullptr)
    return;
  // Rows and tips are filled in step, in the order of States(); the lookup at a click relies on
  // that same order.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> tips;
  for (const UploaderState &state : parts.uploaders->States()) {
    rows.push_back(UploaderPanelRow(state));
    tips.push_back(UploaderSpaceUrl(state.mid));
  }
  pack::SetListDialogRows(panel, rows, tips);
}

void OpenUploaderPanel(ProgramParts &parts) {
  if (parts.uploaders == nullptr)
    return;
  pack::ListDialogSetup setup;
  setup.name = kPanelName;
  setup.caption = texts::kPanelCaption;
  setup.columns = texts::kPanelColumns;
  setup.buttons = texts::kPanelButtons;
  setup.emptyText = texts::kPanelEmpty;
  // The row names an uploader by its place in the watch's list, read at the click.
  const auto midAt = [&parts](int row) -> std::uint64_t {
    // The two branches differ in kind, so the conditional makes a temporary list, which the
    // reference keeps alive until the lambda returns.
    const auto &states =
        parts.uploaders != nullptr ? parts.uploaders->States() : std::vector<UploaderState>();
    // 0 means no uploader, for a row of -1 as for one past the end; the callers below then do
    // nothing.
    return row >= 0 && std::size_t(row) < states.size() ? states[std::size_t(row)].mid : 0;
  };
  // The id is looked up before the button is, so a click without a valid row does nothing
  // whichever button it was.
  setup.clicked = [&parts, midAt](int button, int row) {
    const std::uint64_t mid = midAt(row);
    if (mid == 0 || parts.uploaders == nullptr)
      return;
    if (button == kOpenSpace)
      OpenWebAddress(UploaderSpaceUrl(mid));
    else if (button == kFollowerChart)
      OpenFollowerChart(parts, mid);
    else if (button == kUnfollow)
      parts.uploaders->Unfollow(mid);
  };
  setup.activated = [midAt](int row) {
    if (const std::uint64_t mid = midAt(row))
      OpenWebAddress(UploaderSpaceUrl(mid));
  };
  pack::OpenListDialog(&MainWindow, std::move(setup));
  // The setup carries no rows, and the refresh finds the panel by its name among the visible ones,
  // so it has to come after the opening.
  RefreshUploaderPanel(parts);
}

void FollowSelectedVideosUploader(ProgramParts &parts) {
  const int row = VideoTable.SelectedRow();
  if (parts.uploaders == nullptr || row < 1 || row > parts.list.Count())
    return;
  const VideoRow &video = parts.list.Row(row - 1);
  // A row without a known number falls back to the one its entry spells. If that gives 0 too,
  // FollowOwnerOf returns without asking.
  const std::uint64_t aid = video.aid != 0 ? video.aid : PlainAvNumber(video.entry);
  parts.uploaders->FollowOwnerOf(aid);
}

void OpenFollowerChart(ProgramParts &parts, std::uint64_t mid) {
  using SharedStore = std::shared_ptr<history::FigureStore>;
  // A reader of its own, as the videos' chart has: it never waits for the worker.
  history::Error error;
  // The shared pointer is copied into both functions below, so the reader stays open as long as
  // the chart keeps either of them.
  SharedStore store = parts.history.With([&](history::FigureStore *open) {
    return open ? SharedStore(open->OpenReader(parts.clock, &error)) : nullptr;
  });
  if (store == nullptr) {
    pack::MessageBox(&MainWindow, texts::kHistoryOff, texts::kBoxCaption, pack::kIconInformation,
                     {texts::kConfirm});
    return;
  }
  // The plain UID serves when the uploader is not, or no longer, among the followed ones.
  std::string name = "UID:" + std::to_string(mid);
  if (parts.uploaders != nullptr)
    for (const UploaderState &state : parts.uploaders->States())
      if (state.mid == mid)
        name = UploaderLabel(state);
  pack::ChartSetup setup;
  // Contains the id, so the charts of two uploaders have different keys.
  setup.key = "uploader:" + std::to_string(mid);
  setup.caption = texts::kFollowerChartCaption + name;
  setup.figures = {texts::kFollowerFigure};
  // Lengths in seconds: a week is 604800 and thirty days are 2592000. The 0 goes with the range
  // for everything.
  setup.ranges = {{Cp936ToUtf8(texts::kRangeDay), 86400},
                  {Cp936ToUtf8(texts::kRangeWeek), 7 * 86400},
                  {Cp936ToUtf8(texts::kRangeMonth), 30 * 86400},
                  {Cp936ToUtf8(texts::kRangeAll), 0}};
  setup.emptyText = texts::kFollowerChartEmpty;
  pack::ChartSeries series;
  series.name = name;
  series.points = [store, mid](int, std::int64_t from, std::int64_t to, int) {
    // A count holds from its first sight to its last: both ends are drawn.
    std::vector<pack::ChartPoint> points;
    for (const history::FollowerSample &sample :
         history::FollowerSamples(*store, mid, from, to + 1)) {
      points.push_back({sample.time, double(sample.followers)});
      // A count first seen at 100 and last at 400 gives two points when the range ends at 400, but
      // only the one at 100 when it ends at 300. A count seen once gives a single point.
      if (sample.lastSeen > sample.time && sample.lastSeen <= to)
        points.push_back({sample.lastSeen, double(sample.followers)});
    }
    return points;
  };
  setup.series.push_back(std::move(series));
  // The lambda keeps a pointer to the clock, not a copy, so the clock must outlive the chart.
  const Clock *clock = &parts.clock;
  // Read anew at each call, so the end moves on with the clock. Without samples both ends are now.
  setup.extent = [store, clock, mid] {
    const std::int64_t now = clock->Now();
    const auto samples = history::FollowerSamples(*store, mid);
    return std::pair<std::int64_t, std::int64_t>(samples.empty() ? now : samples.front().time, now);
  };
  pack::OpenChartWindow(&MainWindow, std::move(setup));
}

} // namespace vexmoor
