#include "window/fill_video_row.h"

#include "text/extract.h"
#include "window/controls.h"

#include <array>
#include <vector>

namespace vexmoor {

namespace {

struct Element {
  const char *left;
  const char *right;
  int column;
};

// The order of extraction; the cells are written afterwards in column order.
constexpr std::array<Element, 7> kElements{{
    {"<author>", "</author>", kUploaderColumn},
    {"<favorites>", "</favorites>", kFavouritesColumn},
    {"<coins>", "</coins>", kCoinsColumn},
    {"<play>", "</play>", kPlaysColumn},
    {"<title>", "</title>", kTitleColumn},
    {"<review>", "</review>", kCommentsColumn},
    {"<video_review>", "</video_review>", kDanmakuColumn},
}};

constexpr std::array<int, 7> kWriteOrder{kTitleColumn,    kPlaysColumn,      kDanmakuColumn,
                                         kCommentsColumn, kFavouritesColumn, kCoinsColumn,
                                         kUploaderColumn};

} // namespace

void FillVideoRow(int row, std::string_view reply) {
  // Indexed by column. An element the reply lacks leaves its cell as it was.
  std::array<std::vector<std::string>, kVideoColumns + 1> pieces;
  for (const Element &element : kElements)
    ExtractAllBetween(reply, element.left, element.right, pieces[element.column]);
  for (int column : kWriteOrder) {
    const std::vector<std::string> &found = pieces[column];
    if (!found.empty())
      VideoTable.SetCellText(row, column, found.front());
  }
}

} // namespace vexmoor
