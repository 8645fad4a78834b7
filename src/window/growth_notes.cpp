#include "window/growth_notes.h"

#include "platform/codepage.h"
#include "window/figure_format.h"
#include "window/history_texts.h"
#include "window/insight_texts.h"
#include "window/texts.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace vexmoor {

namespace {

// The labels are the same few texts for every row of every round: each is
// converted once a thread, not a few dozen times a row.
std::string U(const std::string &cp936) {
  thread_local std::unordered_map<std::string, std::string> converted;
  if (const auto found = converted.find(cp936); found != converted.end())
    return found->second;
  if (converted.size() >= 256)
    converted.clear(); // a text with a name in it now and then: the cache stays small
  return converted.emplace(cp936, Cp936ToUtf8(cp936)).first->second;
}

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

// A row's growth, kept for its figures' tooltips: each is written out only
// when it is shown.
struct RowToolTips {
  struct Figure final : pack::LaterText {
    const RowToolTips *row = nullptr;
    int figure = 0;
    std::string Text() const override {
      return FigureToolTip(*texts::kColumnTitles[FigureColumn(figure) - 1],
                           row->growth[std::size_t(figure)]);
    }
  };
  // The table's figures only: the others have no cell.
  std::array<history::FigureGrowth, history::kTableFigureCount> growth;
  std::array<Figure, history::kTableFigureCount> figures;
};

} // namespace

RowNotes GrowthNotes(const std::optional<RowGrowth> &growth) {
  if (!growth)
    return {};
  // One allocation a row: the notes with the growth their tooltips read.
  struct Made final : FigureNoteSet {
    // Made as its members make themselves: not zeroed whole first.
    Made() {}
    RowToolTips tips;
  };
  std::shared_ptr<Made> made;
  for (int f = 0; f < history::kTableFigureCount; ++f) {
    const history::FigureGrowth &g = (*growth)[std::size_t(f)];
    if (g.latestTime == 0)
      continue;
    if (!made) {
      made = std::make_shared<Made>();
      std::copy_n(growth->begin(), history::kTableFigureCount, made->tips.growth.begin());
    }
    pack::CellNote &note = made->notes[std::size_t(f)];
    note.amount = g.day.delta;
    note.otherAmount = g.today;
    if (const std::int64_t delta = g.day.delta.value_or(0); delta != 0) {
      note.tone = (delta > 0) - (delta < 0);
      note.text = LongGrowthNote(delta);
      note.shortText = ShortGrowthNote(delta);
      // Beside a figure that fills its column: the direction alone.
      note.mark = delta > 0 ? "▲" : "▼";
    }
    RowToolTips::Figure &tip = made->tips.figures[std::size_t(f)];
    tip.row = &made->tips;
    tip.figure = f;
    made->later[std::size_t(f)] = &tip;
  }
  return RowNotes(std::move(made));
}

void ShowRowNotes(VideoTableControl &table, int row, const RowNotes &notes) {
  table.SetFigureNotes(row, notes.Shared());
}

void ShowRowGrowth(VideoTableControl &table, int row, const std::optional<RowGrowth> &growth) {
  ShowRowNotes(table, row, GrowthNotes(growth));
}

} // namespace vexmoor
