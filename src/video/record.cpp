#include "video/record.h"

#include "history/growth.h"
#include "history/history.h"
#include "platform/codepage.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/texts.h"

#include <vector>

namespace vexmoor {

namespace {

constexpr int kFirstFigureColumn = 3;

// Filled during a refresh and written at its end, so that the write lock is
// never held while a query waits on the network.
std::vector<history::Observation> g_pending;

void GiveUp(const std::string &why) {
  history::GiveUpHistory("could not record the figures (" + why + ")");
}

std::string Since(const std::string &label, const history::Change &change, const char *format) {
  std::string line = label + texts::kSinceOpen +
                     Utf8ToCp936(history::LocalTimeText(change.since, format)) + texts::kSinceClose;
  if (!change.delta)
    return line + texts::kHiddenFigure;
  if (*change.delta == 0)
    return line + texts::kNoChange;
  return line + history::SignedCount(change);
}

std::string FigureToolTip(int column, const history::FigureGrowth &g) {
  std::string tip = VideoTable.ColumnTitle(column) + " " +
                    (g.latest ? history::GroupDigits(*g.latest) : texts::kHiddenFigure) + " (" +
                    Utf8ToCp936(history::LocalTimeText(g.latestTime, "%m-%d %H:%M")) + ")";
  if (g.sinceRefresh.since != 0)
    tip += "\n" + Since(texts::kSinceRefresh, g.sinceRefresh, "%H:%M");
  tip += "\n" + Since(texts::kOverDay, g.day, "%m-%d %H:%M");
  tip += "\n" + Since(texts::kOverWeek, g.week, "%m-%d %H:%M");
  tip += "\n" + Since(texts::kSinceFirst, g.all, "%Y-%m-%d %H:%M");
  return tip;
}

void ShowRowGrowth(int row) {
  const std::string title = VideoTable.GetCellText(row, 1);
  const std::string uploader = VideoTable.GetCellText(row, 8);
  pack::CellNote titleNote;
  if (!title.empty() || !uploader.empty())
    titleNote.toolTip = title + "\n" + texts::kUploaderLine + uploader;
  VideoTable.SetCellNote(row, 1, titleNote);

  history::Store *store = history::ActiveHistory();
  const std::string av = VideoTable.GetCellText(row, 2);
  std::array<history::FigureGrowth, history::kFigureCount> growth{};
  const bool known = store != nullptr && !av.empty() && av != texts::kInvalidAvMarker;
  if (known)
    growth = history::GrowthOf(*store, Cp936ToUtf8(av), history::Now());
  for (int f = 0; f < history::kTableFigureCount; ++f) {
    pack::CellNote note;
    if (known && growth[f].latestTime != 0) {
      const history::Change &day = growth[f].day;
      note.text = Utf8ToCp936(history::GrowthNote(day));
      note.tone = day.delta ? (*day.delta > 0) - (*day.delta < 0) : 0;
      note.toolTip = FigureToolTip(kFirstFigureColumn + f, growth[f]);
    }
    VideoTable.SetCellNote(row, kFirstFigureColumn + f, note);
  }
}

} // namespace

void BeginRecording() { g_pending.clear(); }

void RecordVideoRow(int row) {
  history::Store *store = history::ActiveHistory();
  if (store == nullptr)
    return;
  const std::string av = VideoTable.GetCellText(row, 2);
  if (av.empty() || av == texts::kInvalidAvMarker)
    return;
  history::Observation o;
  o.av = Cp936ToUtf8(av);
  o.time = history::Now();
  for (int f = 0; f < history::kTableFigureCount; ++f)
    o.figures[f] = history::ParseFigure(VideoTable.GetCellText(row, kFirstFigureColumn + f));
  o.title = Cp936ToUtf8(VideoTable.GetCellText(row, 1));
  o.uploader = Cp936ToUtf8(VideoTable.GetCellText(row, 8));
  g_pending.push_back(std::move(o));
}

void EndRecording() {
  history::Store *store = history::ActiveHistory();
  history::Error error;
  if (store != nullptr && !g_pending.empty()) {
    bool ok = store->Begin(&error);
    for (const history::Observation &o : g_pending)
      ok = ok && store->Record(o, &error);
    // Folding the recent samples of a few videos keeps the next refresh cheap.
    if (!ok || !store->Commit(&error) || !store->Fold(&error))
      GiveUp(error.message);
  }
  g_pending.clear();
  ShowGrowth();
}

void RecordAddedRow(int row) {
  BeginRecording();
  RecordVideoRow(row);
  EndRecording();
}

void ShowGrowth() {
  for (int row = 1; row <= VideoTable.RowCount(); ++row)
    ShowRowGrowth(row);
}

} // namespace vexmoor
