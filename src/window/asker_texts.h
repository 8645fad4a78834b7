#pragma once

// The texts of the list's one asker: the collector's lines, --status,
// --add and --remove (UTF-8, as a terminal shows them), and the status line
// of a window beside a collector (code page 936).

#include "platform/codepage.h"

#include <string>

namespace vexmoor::texts {

inline constexpr const char *kAskerWindow = "窗口";
inline constexpr const char *kAskerCollector = "收集器";
inline constexpr const char *kAskerNobody = "无";

/// The collector's line a round: rows, requests, refusals, seconds.
inline constexpr const char *kCollectedRound =
    "vexmoor: 刷新了 %d 行：%d 次请求，%d 次被拒，%d 行失败，%.1f 秒\n";
inline constexpr const char *kCollectorStarted = "vexmoor: 收集器开始记录 %s（每 %lld 秒一轮）\n";
inline constexpr const char *kCollectorWaits =
    "vexmoor: 窗口正在询问这个列表；收集器等它关闭后接着记录\n";
inline constexpr const char *kCollectorTakesOver = "vexmoor: 窗口已关闭，收集器接着记录\n";
inline constexpr const char *kCollectorTwice = "vexmoor: 另一个收集器已在记录这个列表\n";
inline constexpr const char *kCollectorEnded = "vexmoor: 收集器结束，列表已保存\n";
inline constexpr const char *kNoAnswer = "vexmoor: 另一个进程占着这个列表，但没有回答\n";

inline constexpr const char *kStatusAsker = "询问网站：%s\n";
inline constexpr const char *kStatusLast = "上次刷新：%s\n";
inline constexpr const char *kStatusLastFigures = "上次刷新：%s（%d 行）\n";
inline constexpr const char *kStatusNext = "下次刷新：%s\n";
inline constexpr const char *kStatusRunning = "下次刷新：正在刷新\n";
inline constexpr const char *kStatusPause = "暂停：到 %s（网站限制了查询）\n";
inline constexpr const char *kStatusNoPause = "暂停：无\n";
inline constexpr const char *kStatusFailure = "上次失败：%s\n";
inline constexpr const char *kStatusNoFailure = "上次失败：无\n";
inline constexpr const char *kStatusNone = "—";
inline constexpr const char *kRoundRefused = "网站限制了查询";
inline constexpr const char *kRoundNoReply = "网站没有回复";

inline constexpr const char *kAdded = "已添加 av%s：%s\n";
/// An uploader followed by `--add`: their newest videos join the list.
inline constexpr const char *kFollowing = "已关注 %s：这位UP主最新的视频会加入列表\n";
inline constexpr const char *kRemoved = "已删除 av%s\n";
inline constexpr const char *kNotAdded = "没有添加：%s\n";
inline constexpr const char *kNotRemoved = "没有删除：列表里没有 %s\n";
inline constexpr const char *kNoVideoNamed = "这段文字里没有视频号或视频链接";
inline constexpr const char *kListNotWritten = "列表无法保存：%s\n";
inline constexpr const char *kListBusy = "列表正被另一个进程占用，它没有回答\n";

/// The status line of a window beside a collector: "收集器正在记录 · 下次 HH:MM:SS".
inline const std::string kCollectorRecords = Utf8ToCp936("收集器正在记录");
inline const std::string kCollectorNext = Utf8ToCp936(" · 下次 ");
inline const std::string kCollectorRunning = Utf8ToCp936(" · 正在刷新");
inline const std::string kCollectorPaused = Utf8ToCp936(" · 网站限制了查询，暂停到 ");

} // namespace vexmoor::texts
