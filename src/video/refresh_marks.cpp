/*
 * Marks rows of VideoTable whose refresh failed and words the reason. MarkRowNotRefreshed and
 * ClearRowNotRefreshed share a map of start times that lives as long as the program, while the
 * table's dimmed flag tells whether a run of failures is still going on. XmlRefreshFailure
 * supplies a reason for XML replies.
 */
#include "video/refresh_marks.h"

#include "window/controls.h"
#include "window/texts.h"
#include "text/extract.h"
#include "video/video_query.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace vexmoor {

namespace {

// When each video's failures began, by its column-2 text; rows move when one
// above them is deleted, their AV text does not.
std::map<std::string, std::time_t> &FailingSince() {
  static std::map<std::string, std::time_t> since;
  return since;
}

std::string LocalTime(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

std::string FirstBetween(std::string_view reply, const char *left, const char *right) {
  std::vector<std::string> pieces;
  ExtractAllBetween(reply, left, right, pieces);
  return pieces.empty() ? std::string() : pieces.front();
}

} // namespace

void MarkRowNotRefreshed(int row, std::string_view why) {
  const std::string av = VideoTable.GetCellText(row, 2);
  auto &since = FailingSince();
  // A second failure of a dimmed row finds its entry and keeps the old time. An entry left behind
  // by a row no longer dimmed is overwritten.
  auto it = since.find(av);
  // A row that was fine until now starts a new run of failures.
  if (it == since.end() || !VideoTable.IsRowDimmed(row))
    it = since.insert_or_assign(av, std::time(nullptr)).first;
  const std::string when = LocalTime(it->second);
  std::string text(texts::kNotRefreshedSince);
  // The template must contain %s: without it, find gives npos and replace throws
  // std::out_of_range.
  text.replace(text.find("%s"), 2, when);
  text += why;
  VideoTable.SetRowDimmed(row, true, text);
}

void ClearRowNotRefreshed(int row) {
  if (!VideoTable.IsRowDimmed(row))
    return;
  FailingSince().erase(VideoTable.GetCellText(row, 2));
  VideoTable.SetRowDimmed(row, false);
}

std::string XmlRefreshFailure(std::string_view reply) {
  if (reply.empty())
    return texts::kNoReply;
  // The play count is looked for first, so a reply that has one counts as refreshed even if it
  // also holds a code.
  if (HasPlayCount(reply))
    return {};
  const std::string code = FirstBetween(reply, "<code>", "</code>");
  if (code.empty())
    return texts::kBadReply;
  std::string why = texts::kRefusedBySite + code;
  const std::string error = FirstBetween(reply, "<error>", "</error>");
  if (!error.empty())
    why += texts::kReasonSeparator + error;
  return why;
}

} // namespace vexmoor
