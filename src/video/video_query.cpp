#include "video/video_query.h"

#include "pack/responsive_wait.h"
#include "platform/codepage.h"
#include "platform/settings.h"
#include "text/cp936.h"
#include "text/extract.h"
#include "window/controls.h"

#include <array>
#include <vector>

namespace vexmoor {

std::string BuildViewUrl(std::string_view avNumber) {
  const Settings &settings = CurrentSettings();
  std::string url = "http://";
  url += settings.apiHost;
  url += "/view?type=xml&appkey=";
  url += settings.appKey;
  url += "&id=";
  // The AV text is the user's: bytes that could end the request line or start
  // a header (CR, LF, space...) are percent-encoded; '&' and '#' keep their
  // meaning, so the site reads back exactly what was typed.
  url += EncodeForRequestTarget(avNumber);
  return url;
}

std::string Utf8ToGbk(const ByteSet &bytes) {
  if (bytes.empty())
    return {};
  std::string text = Utf8ToCp936(bytes);
  if (auto zero = text.find('\0'); zero != std::string::npos)
    text.resize(zero);
  return text;
}

std::string FetchVideoXml(std::string_view avNumber) {
  // Off the window's thread, so that the window stays alive meanwhile.
  ByteSet bytes = pack::RunOffThread([url = BuildViewUrl(avNumber)] { return HttpDownload(url); });
  // Everything after a zero byte counts as missing.
  if (auto zero = bytes.find('\0'); zero != ByteSet::npos)
    bytes.resize(zero);
  return Utf8ToGbk(bytes);
}

bool IsUnknownVideo(std::string_view reply) { return Cp936Contains(reply, "no such doc"); }

bool HasPlayCount(std::string_view reply) { return Cp936Contains(reply, "<play>"); }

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
