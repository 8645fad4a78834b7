// The notes beside a row's figures, made from its growth and set in the
// table a row at a time: what each cell shows, sorts by and tells on hover.

#include "platform/codepage.h"
#include "window/figure_format.h"
#include "window/growth_notes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vexmoor {
namespace {

constexpr std::int64_t kNow = 1'797'500'000;

history::FigureGrowth Seen(std::optional<std::int64_t> latest, std::optional<std::int64_t> day,
                           std::optional<std::int64_t> today = std::nullopt) {
  history::FigureGrowth g;
  g.latest = latest;
  g.latestTime = kNow;
  g.day = {day, kNow - 86400};
  g.week = g.all = g.day;
  g.today = today;
  return g;
}

// Plays rose, danmaku stood still, comments are hidden, favourites fell,
// coins were never seen.
RowGrowth SampleGrowth() {
  RowGrowth growth{};
  growth[0] = Seen(12890, 1204, 50);
  growth[1] = Seen(1024, 0);
  growth[2] = Seen(std::nullopt, std::nullopt);
  growth[3] = Seen(876, -37, -2);
  return growth;
}

TEST(GrowthNotesTest, EachFigureGetsItsChangeItsSortKeysAndALaterToolTip) {
  const RowNotes notes = GrowthNotes(SampleGrowth());
  const struct {
    const char *text, *shortText, *mark;
    int tone;
    std::optional<std::int64_t> amount, otherAmount;
    const char *inToolTip;
  } expected[] = {
      {"▲1,204", "▲1204", "▲", 1, 1204, 50, "12,890"},
      {"", "", "", 0, 0, std::nullopt, "1,024"},
      {"", "", "", 0, std::nullopt, std::nullopt, "评论数量 未公开"},
      {"▼37", "▼37", "▼", -1, -37, -2, "876"},
  };
  for (std::size_t f = 0; f < std::size(expected); ++f) {
    const auto &e = expected[f];
    const pack::CellNote &note = notes[f];
    EXPECT_EQ(note.text, e.text) << f;
    EXPECT_EQ(note.shortText, e.shortText) << f;
    EXPECT_EQ(note.mark, e.mark) << f;
    EXPECT_EQ(note.tone, e.tone) << f;
    EXPECT_EQ(note.amount, e.amount) << f;
    EXPECT_EQ(note.otherAmount, e.otherAmount) << f;
    EXPECT_TRUE(note.toolTip.empty()) << "written only when shown";
    EXPECT_NE(note.ToolTipText().find(e.inToolTip), std::string::npos) << note.ToolTipText();
  }
  EXPECT_EQ(notes[4], pack::CellNote{}) << "coins were never seen";
  for (std::size_t f = 0; f < history::kTableFigureCount; ++f)
    EXPECT_EQ(GrowthNotes(std::nullopt)[f], pack::CellNote{});
}

// The note beside a figure reads as the history's own note of the change,
// at either end of the range as well.
TEST(GrowthNotesTest, LongNotesReadAsTheHistorysAndShortOnesAsWanYi) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const std::int64_t delta :
       {std::int64_t(0), std::int64_t(1), std::int64_t(-1), std::int64_t(999), std::int64_t(1000),
        std::int64_t(-1204), std::int64_t(1234567), std::int64_t(-100000000), kMax, kMin + 1, kMin})
    EXPECT_EQ(LongGrowthNote(delta), history::GrowthNote({delta, 0})) << delta;
  EXPECT_EQ(ShortGrowthNote(kMax), "▲92233720368.5亿");
  EXPECT_EQ(ShortGrowthNote(kMin), "▼92233720368.5亿");
  EXPECT_EQ(ShortGrowthNote(-10000), "▼1万");
}

// Shown a row at a time, the notes read back cell by cell as they were
// made and stay with their row; a note set on one cell afterwards changes
// that cell alone; a row shown with none has none.
TEST(GrowthNotesTest, ARowsNotesAreShownTogetherAndReadBackByCell) {
  VideoList list;
  list.Append("1");
  list.Append("2");
  list.Append("3");
  VideoTableControl table;
  table.Attach(&list);
  const RowNotes made = GrowthNotes(SampleGrowth());
  ShowRowNotes(table, 1, made);
  ShowRowNotes(table, 3, GrowthNotes(SampleGrowth()));
  list.Remove(1); // row 3 moves up to 2
  for (const int row : {1, 2}) {
    for (int f = 0; f < history::kTableFigureCount; ++f) {
      const pack::CellNote shown = table.GetCellNote(row, FigureColumn(f));
      EXPECT_EQ(Cp936ToUtf8(shown.text), made[std::size_t(f)].text) << row << " " << f;
      EXPECT_EQ(shown.tone, made[std::size_t(f)].tone);
      EXPECT_EQ(shown.amount, made[std::size_t(f)].amount);
      EXPECT_EQ(shown.toolTip.empty(), made[std::size_t(f)].ToolTipText().empty());
    }
  }
  EXPECT_EQ(table.GetCellNote(1, kTitleColumn).text, "") << "only the figures' cells";

  pack::CellNote own;
  own.text = "x";
  table.SetCellNote(1, kDanmakuColumn, own);
  EXPECT_EQ(table.GetCellNote(1, kDanmakuColumn).text, "x");
  EXPECT_EQ(Cp936ToUtf8(table.GetCellNote(1, kPlaysColumn).text), "▲1,204");
  EXPECT_EQ(Cp936ToUtf8(table.GetCellNote(1, kFavouritesColumn).text), "▼37");

  ShowRowNotes(table, 1, RowNotes{});
  ShowRowGrowth(table, 2, std::nullopt);
  for (const int row : {1, 2})
    for (int f = 0; f < history::kTableFigureCount; ++f)
      EXPECT_EQ(table.GetCellNote(row, FigureColumn(f)), pack::CellNote{}) << row << " " << f;
  table.Attach(nullptr);
}

} // namespace
} // namespace vexmoor
