/*
 * Holds the Chinese wording for the history's tooltips, menu, chart window, notifications and
 * terminal output. The constants passed through Utf8ToCp936 are converted once, during static
 * initialisation, and code that needs UTF-8 turns them back, as U() does in the tooltip code. The
 * CSV header and the terminal block at the end stay UTF-8, so the two kinds must not be joined in
 * one string. Many constants are fragments whose spaces and punctuation belong to the sentence
 * built from them.
 */
#pragma once

// The texts of the history: growth tooltips, the table's right-click menu
// and the chart window. UTF-8 here, code page 936 in use.

#include "platform/codepage.h"

#include <string>

namespace vexmoor::texts {

inline const std::string kUploaderLine = Utf8ToCp936("UP主：");
/// The header of the CSV saved from the window (UTF-8, as the file is).
inline const std::string kSavedCsvHeader =
    "AV号,时间,最后看到,播放次数,弹幕数量,评论数量,收藏次数,硬币数量,点赞数量,分享次数,标题,UP主";
// These four open a tooltip line, and Since() adds the start time and the change: "24小时（12-18
// 08:30 起）：+1,204".
inline const std::string kSinceRefresh = Utf8ToCp936("上次刷新以来");
inline const std::string kOverDay = Utf8ToCp936("24小时");
inline const std::string kOverWeek = Utf8ToCp936("7天");
inline const std::string kSinceFirst = Utf8ToCp936("首次记录以来");
/// "（", time, " 起）：", change
inline const std::string kSinceOpen = Utf8ToCp936("（");
// The blank before 起 parts it from the time, and the colon lets the change follow directly.
inline const std::string kSinceClose = Utf8ToCp936(" 起）：");
inline const std::string kNoChange = Utf8ToCp936("无变化");
// Stands in for a missing latest figure as well as a missing change; kNoChange is for a change
// known to be 0.
inline const std::string kHiddenFigure = Utf8ToCp936("未公开");

inline const std::string kMenuOpenPage = Utf8ToCp936("打开页面");
inline const std::string kMenuChart = Utf8ToCp936("历史图表…");
// Same words as kExportCaption plus the ellipsis, as kMenuChart is to kChartCaption; reword them
// in pairs.
inline const std::string kMenuExportCsv = Utf8ToCp936("导出CSV…");
inline const std::string kMenuDelete = Utf8ToCp936("删除");

inline const std::string kChartCaption = Utf8ToCp936("历史图表");
inline const std::string kRangeDay = Utf8ToCp936("1天");
inline const std::string kRangeWeek = Utf8ToCp936("7天");
inline const std::string kRangeMonth = Utf8ToCp936("30天");
inline const std::string kRangeAll = Utf8ToCp936("全部");
inline const std::string kChartNoHistory = Utf8ToCp936("还没有记录");
inline const std::string kExportCaption = Utf8ToCp936("导出CSV");
inline const std::string kCsvFilter = Utf8ToCp936("CSV 文件 (*.csv)");
inline const std::string kHistoryOff = Utf8ToCp936("历史记录不可用");
// Ends in a colon, so the reason can be appended as it is.
inline const std::string kExportFailed = Utf8ToCp936("导出失败：");

} // namespace vexmoor::texts

// What the history tells beyond growth: daily increments, rates, likes and
// shares, milestones.
namespace vexmoor::texts {

inline const std::string kTodayIncrement = Utf8ToCp936("今日新增");
inline const std::string kYesterdayIncrement = Utf8ToCp936("昨日新增");
inline const std::string kIncrementOpen = Utf8ToCp936("：");
// Used for an absent daily increment and for an absent hourly rate.
inline const std::string kNoRecord = Utf8ToCp936("无记录");
// One full-width space (U+3000), not an ASCII blank; it parts two entries on the same line.
inline const std::string kGap = Utf8ToCp936("　");
/// "每小时播放：近1小时 +120，近24小时 +98"
inline const std::string kRatePerHour = Utf8ToCp936("每小时播放：");
inline const std::string kRateLastHour = Utf8ToCp936("近1小时 ");
// Begins with a comma because it continues the line after the last-hour rate.
inline const std::string kRateLastDay = Utf8ToCp936("，近24小时 ");
/// "按此速度约 12-19 08:30 达到10万"
inline const std::string kMarkAtRate = Utf8ToCp936("按此速度约 ");
inline const std::string kMarkReached = Utf8ToCp936(" 达到");
inline const std::string kLikes = Utf8ToCp936("点赞");
inline const std::string kShares = Utf8ToCp936("分享");
inline const std::string kChartLikes = Utf8ToCp936("点赞数量");
inline const std::string kChartShares = Utf8ToCp936("分享次数");
inline const std::string kChartTotals = Utf8ToCp936("总量");
inline const std::string kChartIncrements = Utf8ToCp936("增量");
inline const std::string kChartSeveral = Utf8ToCp936("个视频");
inline const std::string kChartLog = Utf8ToCp936("对数坐标");
inline const std::string kChartRelative = Utf8ToCp936("相对变化");
/// A notification: "播放突破1万", body "av170001 标题"
inline const std::string kMilestonePlays = Utf8ToCp936("播放");
inline const std::string kMilestoneFavourites = Utf8ToCp936("收藏");
inline const std::string kMilestoneCoins = Utf8ToCp936("投币");
// Follows one of the three names above and is followed by the mark's text.
inline const std::string kMilestonePassed = Utf8ToCp936("突破");
inline const std::string kMilestoneAction = Utf8ToCp936("查看");

} // namespace vexmoor::texts

// What --history prints (UTF-8, as the terminal reads it).
namespace vexmoor::texts {

inline const std::string kHistoryUsage =
    "vexmoor: --history 只接受一个视频（AV号、BV号或视频链接）\n";
// The inner blanks belong to this half and the next, so what goes between them needs none.
inline const std::string kNoHistoryFor = "没有 ";
inline const std::string kNoHistoryEnd = " 的历史记录";
inline const std::string kHistoryLatestSeen = "最近一次看到：";
inline const std::string kHistoryFirstSeen = "首次记录：";
// Same character as kSinceOpen but in UTF-8 bytes; the two are not interchangeable.
inline const std::string kHistoryAgoOpen = "（";
inline const std::string kHistoryAgoClose = "前）";
// The units carry their leading blank, so a number can be put straight before them.
inline const std::string kHistoryMinutes = " 分钟";
inline const std::string kHistoryHours = " 小时";
inline const std::string kHistoryDays = " 天";
inline const std::string kHistoryLatest = "最新";
inline const std::string kHistoryHour = "1小时";
inline const std::string kHistoryDay = "24小时";
inline const std::string kHistoryWeek = "7天";
inline const std::string kHistoryMonth = "30天";
inline const std::string kHistorySinceFirst = "首次记录以来";
inline const std::string kHistoryChinaDay = "北京时间";
// The order carries meaning: plays, danmaku, comments, favourites, coins, likes, shares, the same
// as the figure columns of kSavedCsvHeader.
inline const std::string kHistoryFigureNames[] = {"播放次数", "弹幕数量", "评论数量", "收藏次数",
                                                  "硬币数量", "点赞数量", "分享次数"};

} // namespace vexmoor::texts
