/*
 * Opens one chart window over the history of the selected rows' videos. The rows become keys and
 * titles, and a setup is filled with texts, ranges and one series for each video. No points are
 * read here: the setup carries callbacks that query the history when the chart calls them. They
 * share one reader through a shared_ptr, which stays open until the last of them is gone.
 */
#include "watchlist/video_chart.h"

#include "history/chart_points.h"
#include "history/increment_points.h"
#include "pack/chart_window.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/texts.h"

#include <algorithm>
#include <memory>

namespace vexmoor {

namespace {

// Window texts and column titles are in code page 936 while the chart's are UTF-8; row titles are
// UTF-8 already and must not pass through here.
std::string U(const std::string &cp936) { return Cp936ToUtf8(cp936); }

using SharedStore = std::shared_ptr<history::FigureStore>;

std::vector<pack::ChartPoint> PointsOf(history::FigureStore &store, const std::string &av,
                                       int figure, std::int64_t from, std::int64_t to, int pixels) {
  std::vector<pack::ChartPoint> points;
  for (const history::ChartPoint &p : history::ChartSeries(store, av, figure, from, to, pixels))
    points.push_back({p.time, double(p.value)});
  return points;
}

std::vector<pack::ChartPoint> IncrementsOf(history::FigureStore &store, const std::string &av,
                                           int figure, std::int64_t from, std::int64_t to,
                                           pack::ChartBucket bucket) {
  // Any bucket other than kHour is counted by China day.
  const history::IncrementBucket by = bucket == pack::ChartBucket::kHour
                                          ? history::IncrementBucket::kHour
                                          : history::IncrementBucket::kChinaDay;
  // The counter gets the asked range, but the read begins where IncrementReadFrom puts it, which
  // need not be `from`. Samples go straight into the counter without being gathered first.
  history::IncrementCounter counter(by, from, to);
  store.ForEachFigure(
      av, figure, history::IncrementReadFrom(from, by), to,
      [&counter](std::int64_t time, std::int64_t value) { counter.Add(time, value); });
  std::vector<pack::ChartPoint> points;
  for (const history::Increment &increment : counter.Take())
    points.push_back({increment.start, double(increment.value)});
  return points;
}

} // namespace

std::vector<ChartVideo> SelectedChartVideos(const ProgramParts &parts) {
  std::vector<ChartVideo> videos;
  for (int row : VideoTable.SelectedRows()) {
    // Table rows count from 1 and the list from 0, so table row 3 is Row(2); a row outside the
    // list is passed over.
    if (row < 1 || row > parts.list.Count())
      continue;
    const VideoRow &r = parts.list.Row(row - 1);
    // Such rows have no key in the history, so there is nothing to chart for them.
    if (r.entry.empty() || r.state == RowState::kUnknown)
      continue;
    videos.push_back({Cp936ToUtf8(r.entry), r.title});
  }
  return videos;
}

void OpenSelectedVideoChart(ProgramParts &parts) {
  const std::vector<ChartVideo> videos = SelectedChartVideos(parts);
  if (videos.empty())
    return;
  // A reader of its own: it never waits for the worker's writes.
  history::Error error;
  SharedStore store = parts.history.With([&](history::FigureStore *open) {
    return open ? SharedStore(open->OpenReader(parts.clock, &error)) : nullptr;
  });
  // Null both when no history is open and when its reader could not be opened; either way the
  // person gets the same box.
  if (store == nullptr) {
    pack::MessageBox(&MainWindow, texts::kHistoryOff, texts::kBoxCaption, pack::kIconInformation,
                     {texts::kConfirm});
    return;
  }
  pack::ChartSetup setup;
  const std::string caption = U(texts::kChartCaption) + " - ";
  // One video is keyed by its AV text, several by all of them joined in the table's order: 12 and
  // 34 give "12,34".
  if (videos.size() == 1) {
    setup.key = videos.front().av;
    setup.caption = caption + "av" + videos.front().av + (videos.front().title.empty() ? "" : " ") +
                    videos.front().title;
  } else {
    for (const ChartVideo &video : videos)
      setup.key += (setup.key.empty() ? "" : ",") + video.av;
    setup.caption = caption + std::to_string(videos.size()) + U(texts::kChartSeveral);
  }
  // The order is the figure's number, which the callbacks below receive: the table's columns
  // first, then likes at kTableFigures and shares right after. A new name in between would shift
  // those behind it.
  for (int figure = 0; figure < kTableFigures; ++figure)
    setup.figures.push_back(U(VideoTable.ColumnTitle(FigureColumn(figure))));
  setup.figures.push_back(U(texts::kChartLikes));
  setup.figures.push_back(U(texts::kChartShares));
  // Lengths are in seconds, a week being 604800; the range of everything has no fixed length and
  // carries 0.
  setup.ranges = {{U(texts::kRangeDay), 86400},
                  {U(texts::kRangeWeek), 7 * 86400},
                  {U(texts::kRangeMonth), 30 * 86400},
                  {U(texts::kRangeAll), 0}};
  setup.emptyText = U(texts::kChartNoHistory);
  setup.totalsText = U(texts::kChartTotals);
  setup.incrementsText = U(texts::kChartIncrements);
  setup.logText = U(texts::kChartLog);
  setup.relativeText = U(texts::kChartRelative);
  setup.dayUtcOffset = history::kChinaUtcOffset;
  for (const ChartVideo &video : videos) {
    pack::ChartSeries series;
    series.name = video.title.empty() ? "av" + video.av : video.title;
    // The AV text is copied into the callback, because `video` refers to a local list that is gone
    // once this function returns.
    series.points = [store, av = video.av](int figure, std::int64_t from, std::int64_t to,
                                           int pixels) {
      return PointsOf(*store, av, figure, from, to, pixels);
    };
    series.increments = [store, av = video.av](int figure, std::int64_t from, std::int64_t to,
                                               pack::ChartBucket bucket) {
      return IncrementsOf(*store, av, figure, from, to, bucket);
    };
    setup.series.push_back(std::move(series));
  }
  // Only the pointer is captured, so the clock in `parts` must outlive the chart window.
  const Clock *clock = &parts.clock;
  // Worked out anew at each call, so the end follows the clock. With first samples at 400 and 700
  // and now at 1000 it gives 400 to 1000; with no samples at all, both ends are now.
  setup.extent = [store, clock, videos] {
    const std::int64_t now = clock->Now();
    std::int64_t first = now;
    for (const ChartVideo &video : videos)
      if (const auto sample = store->FirstSample(video.av))
        first = std::min(first, sample->time);
    return std::pair<std::int64_t, std::int64_t>(first, now);
  };
  pack::OpenChartWindow(&MainWindow, std::move(setup));
}

} // namespace vexmoor
