#include "watchlist/row_menu.h"

#include "history/chart_points.h"
#include "history/csv.h"
#include "history/history.h"
#include "pack/chart_window.h"
#include "pack/file_dialog.h"
#include "pack/message_box.h"
#include "pack/popup_menu.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "watchlist/mouse_commands.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/texts.h"

#include <cstdlib>
#include <filesystem>

namespace vexmoor {

namespace {

enum MenuItem { kOpenPage = 1, kChart, kExportCsv, kDelete };

void Tell(const std::string &message) {
  pack::MessageBox(&MainWindow, message, texts::kBoxCaption, pack::kIconInformation,
                   {texts::kConfirm});
}

// The AV text of the selected row, in UTF-8 as the history keeps it; empty
// for no row or a row without a video.
std::string SelectedAv() {
  const std::string av = VideoTable.GetCellText(VideoTable.SelectedRow(), 2);
  if (av.empty() || av == texts::kInvalidAvMarker)
    return {};
  return Cp936ToUtf8(av);
}

} // namespace

std::string SuggestedCsvName(const std::string &avUtf8) {
  std::string name = "av";
  // Only what is safe in a file name.
  for (char c : avUtf8)
    name += (c == '/' || c == '\0') ? '_' : c;
  return name + "-history.csv";
}

void OnVideoTableRightClick(int, int screenX, int screenY) {
  switch (pack::PopupMenu(
      {texts::kMenuOpenPage, texts::kMenuChart, texts::kMenuExportCsv, texts::kMenuDelete}, screenX,
      screenY)) {
  case kOpenPage:
    OpenSelectedVideoPage();
    break;
  case kChart:
    OpenSelectedVideoChart();
    break;
  case kExportCsv:
    ExportSelectedVideoHistory();
    break;
  case kDelete:
    DeleteSelectedVideo();
    break;
  default:
    break;
  }
}

void OpenSelectedVideoChart() {
  const std::string av = SelectedAv();
  if (av.empty())
    return;
  if (history::ActiveHistory() == nullptr) {
    Tell(texts::kHistoryOff);
    return;
  }
  pack::ChartSetup setup;
  setup.key = av;
  const std::string title = VideoTable.GetCellText(VideoTable.SelectedRow(), 1);
  setup.caption =
      texts::kChartCaption + " - av" + Utf8ToCp936(av) + (title.empty() ? "" : " ") + title;
  for (int column = 3; column <= 7; ++column)
    setup.figures.push_back(VideoTable.ColumnTitle(column));
  setup.ranges = {{texts::kRangeDay, 86400},
                  {texts::kRangeWeek, 7 * 86400},
                  {texts::kRangeMonth, 30 * 86400},
                  {texts::kRangeAll, 0}};
  setup.emptyText = texts::kChartNoHistory;
  // The store may be gone by the time the window asks (history turned off).
  setup.points = [av](int figure, std::int64_t from, std::int64_t to, int pixels) {
    std::vector<pack::ChartPoint> points;
    history::Store *store = history::ActiveHistory();
    if (store == nullptr)
      return points;
    for (const history::ChartPoint &p : history::ChartSeries(*store, av, figure, from, to, pixels))
      points.push_back({p.time, double(p.value)});
    return points;
  };
  setup.extent = [av] {
    const std::int64_t now = history::Now();
    history::Store *store = history::ActiveHistory();
    const auto first = store != nullptr ? store->FirstSample(av) : std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(first ? first->time : now, now);
  };
  pack::OpenChartWindow(&MainWindow, std::move(setup));
}

void ExportSelectedVideoHistory() {
  const std::string av = SelectedAv();
  if (av.empty())
    return;
  history::Store *store = history::ActiveHistory();
  if (store == nullptr) {
    Tell(texts::kHistoryOff);
    return;
  }
  const std::string suggested =
      (std::filesystem::path(std::getenv("HOME") != nullptr ? std::getenv("HOME") : ".") /
       SuggestedCsvName(av))
          .string();
  const std::string path =
      pack::AskSaveFileName(&MainWindow, texts::kExportCaption, suggested, texts::kCsvFilter);
  if (path.empty())
    return;
  // Asked again: the dialog's nested loop may have run a refresh or lost the store.
  store = history::ActiveHistory();
  if (store == nullptr) {
    Tell(texts::kHistoryOff);
    return;
  }
  std::string error;
  if (!WriteFileAtomically(path, history::HistoryCsv(*store, {av}, true), &error))
    Tell(texts::kExportFailed + Utf8ToCp936(error));
}

} // namespace vexmoor
