#pragma once

// The lines the figure and title tooltips gain from the history beyond
// growth: daily increments, plays per hour, likes and shares. UTF-8.

#include "history/growth.h"
#include "video/query_outcome.h"

#include <array>
#include <cstdint>
#include <string>

namespace vexmoor {

/// "今日新增：+1,204　昨日新增：+3,990"; "无记录" for a day with nothing seen.
std::string IncrementsLine(const history::FigureGrowth &growth);

/// "每小时播放：近1小时 +120，近24小时 +98" and, when the rate is steady,
/// a second line "按此速度约 12-19 08:30 达到10万" (local time; the date
/// alone when it is more than a week away). Empty when neither rate is known.
std::string RateLines(const history::PlayRates &rates, std::int64_t now);

/// "点赞 12,345　分享 678" from a row's figures; empty when the site gave neither.
std::string LikesSharesLine(const std::array<Figure, kFigureKinds> &figures);

} // namespace vexmoor

namespace vexmoor {

/// A milestone's notification: "播放突破10万" and "av170001 标题" (UTF-8).
struct MilestoneText {
  std::string summary;
  std::string body;
};
MilestoneText MilestoneNoticeText(int figure, std::int64_t mark, const std::string &av,
                                  const std::string &title);

} // namespace vexmoor
