#include "window/growth_notes.h"

#include "platform/codepage.h"
#include "window/history_texts.h"
#include "window/insight_texts.h"

namespace vexmoor {

namespace {

std::string U(const std::string &cp936) { return Cp936ToUtf8(cp936); }

std::string Since(const std::string &label, const history::Change &change, const char *format) {
  std::string line = U(label + texts::kSinceOpen) + history::LocalTimeText(change.since, format) +
                     U(texts::kSinceClose);
  if (!change.delta)
    return line + U(texts::kHiddenFigure);
  if (*change.delta == 0)
    return line + U(texts::kNoChange);
  return line + history::SignedCount(change);
}

std::string FigureToolTip(const std::string &columnTitle, const history::FigureGrowth &g) {
  std::string tip = U(columnTitle) + " " +
                    (g.latest ? history::GroupDigits(*g.latest) : U(texts::kHiddenFigure)) + " (" +
                    history::LocalTimeText(g.latestTime, "%m-%d %H:%M") + ")";
  tip += "\n" + IncrementsLine(g);
  if (const std::string rates = RateLines(g.rates, g.latestTime); !rates.empty())
    tip += "\n" + rates;
  if (g.sinceRefresh.since != 0)
    tip += "\n" + Since(texts::kSinceRefresh, g.sinceRefresh, "%H:%M");
  tip += "\n" + Since(texts::kOverDay, g.day, "%m-%d %H:%M");
  tip += "\n" + Since(texts::kOverWeek, g.week, "%m-%d %H:%M");
  tip += "\n" + Since(texts::kSinceFirst, g.all, "%Y-%m-%d %H:%M");
  return tip;
}

} // namespace

void ShowRowGrowth(VideoTableControl &table, int row, const std::optional<RowGrowth> &growth) {
  for (int f = 0; f < history::kTableFigureCount; ++f) {
    pack::CellNote note;
    if (growth && (*growth)[std::size_t(f)].latestTime != 0) {
      const history::FigureGrowth &g = (*growth)[std::size_t(f)];
      note.text = history::GrowthNote(g.day);
      note.tone = g.day.delta ? (*g.day.delta > 0) - (*g.day.delta < 0) : 0;
      note.toolTip = FigureToolTip(table.ColumnTitle(FigureColumn(f)), g);
    }
    table.SetCellNote(row, FigureColumn(f), note);
    table.SetTodayIncrement(row, FigureColumn(f),
                            growth ? (*growth)[std::size_t(f)].today : std::nullopt);
  }
}

} // namespace vexmoor
