#include "video/video_query.h"

#include "pack/responsive_wait.h"
#include "text/extract.h"
#include "window/controls.h"

#include <array>
#include <vector>

namespace vexmoor {

std::string BuildViewUrl(std::string_view avNumber) {
  return BuildViewUrl(CurrentSettings(), avNumber);
}

std::string FetchVideoXml(std::string_view avNumber) {
  // Off the window's thread, so that the window stays alive meanwhile.
  ByteSet bytes = pack::RunOffThread([url = BuildViewUrl(avNumber)] { return HttpDownload(url); });
  return DecodeViewReply(std::move(bytes));
}

namespace {

struct Element {
  const char *left;
  const char *right;
  int column;
};

// The order of extraction; the cells are written afterwards in column order.
constexpr std::array<Element, 7> kElements{{
    {"<author>", "</author>", 8},
    {"<favorites>", "</favorites>", 6},
    {"<coins>", "</coins>", 7},
    {"<play>", "</play>", 3},
    {"<title>", "</title>", 1},
    {"<review>", "</review>", 5},
    {"<video_review>", "</video_review>", 4},
}};

constexpr std::array<int, 7> kWriteOrder{1, 3, 4, 5, 6, 7, 8};

} // namespace

void FillVideoRow(int row, std::string_view reply) {
  // Indexed by column. An element the reply lacks leaves its cell as it was.
  std::array<std::vector<std::string>, 9> pieces;
  for (const Element &element : kElements)
    ExtractAllBetween(reply, element.left, element.right, pieces[element.column]);
  for (int column : kWriteOrder) {
    const std::vector<std::string> &found = pieces[column];
    if (!found.empty())
      VideoTable.SetCellText(row, column, found.front());
  }
}

} // namespace vexmoor
