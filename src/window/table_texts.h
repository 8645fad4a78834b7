/*
 * Gives the table's menus, filter box and status line their short texts, each turned into code
 * page 936 once, when the program's static objects are set up. Code that hands a text to a UTF-8
 * control turns it back with Cp936ToUtf8, while the popup menu takes it as it is. Several are
 * pieces meant to stand around a number or a time, so their leading and trailing spaces belong to
 * the text.
 */
#pragma once

// Texts of the table's daily use: its menus, the status line and the boxes
// of the commands on rows. UTF-8 here, held in code page 936.

#include "platform/codepage.h"

#include <string>

namespace vexmoor::texts {

// AddOwnSortWays gives these labels to the list in UTF-8; OnHeaderMenu reads them back from it and
// converts them again for the popup menu.
inline const std::string kSortAscending = Utf8ToCp936("按此列排序");
inline const std::string kSortByDayGrowth = Utf8ToCp936("按24小时增长排序");
inline const std::string kSortByTodayGrowth = Utf8ToCp936("按今日新增排序");
// The header marks follow the first two characters of a column's title: "播放次数" becomes "播放·24h".
inline const std::string kHeaderDayGrowth = Utf8ToCp936("·24h");
inline const std::string kHeaderTodayGrowth = Utf8ToCp936("·今日");
// OnHeaderMenu puts this right after a column's sort ways, so with three ways it is choice 4.
inline const std::string kSortOwnOrder = Utf8ToCp936("恢复列表顺序");
// The menu offers the form not in use: this one while whole numbers show, the next while 万/亿
// shows.
inline const std::string kShowWanYi = Utf8ToCp936("以万/亿显示");
inline const std::string kShowWholeNumbers = Utf8ToCp936("显示完整数字");
inline const std::string kMenuCopyLink = Utf8ToCp936("复制链接");
inline const std::string kMenuCopyBv = Utf8ToCp936("复制BV号");
inline const std::string kNamesNoVideo = Utf8ToCp936("这段文字里没有视频号或视频链接");
inline const std::string kAlreadyListed = Utf8ToCp936("这个视频已经在列表里了。");
inline const std::string kFilterHint = Utf8ToCp936("筛选：标题、UP主或AV号");
// With the next two pieces and two counts this reads "找到 3 个，共 20 个".
inline const std::string kFilterFound = Utf8ToCp936("找到 ");
inline const std::string kFilterOf = Utf8ToCp936(" 个，共 ");
inline const std::string kFilterRows = Utf8ToCp936(" 个");
inline const std::string kFilterNone = Utf8ToCp936("没有匹配的视频");
inline const std::string kSkip = Utf8ToCp936("跳过");
inline const std::string kLastRefresh = Utf8ToCp936("上次刷新 ");
inline const std::string kNextRefresh = Utf8ToCp936(" · 下次 ");
inline const std::string kPausedUntil = Utf8ToCp936("暂停到 ");
inline const std::string kStatusSeparator = Utf8ToCp936(" · ");
inline const std::string kAllRowsFailed = Utf8ToCp936("全部 ");
inline const std::string kRowsFailed = Utf8ToCp936(" 行失败");
inline const std::string kRetryFailedRows = Utf8ToCp936("重试失败的行");
inline const std::string kWan = Utf8ToCp936("万");
inline const std::string kYi = Utf8ToCp936("亿");

} // namespace vexmoor::texts
