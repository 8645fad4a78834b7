#pragma once

// The texts of a team's shared list on PostgreSQL: the collector's lines,
// --status, --add, --remove and --copy-history (UTF-8, as a terminal shows
// them).

namespace vexmoor::texts {

inline constexpr const char *kTeamCollectorStarted =
    "vexmoor: 收集器 %s 开始记录共享列表 %s（每 %lld 秒一轮，每批 %d 行）\n";
/// Once an interval: rows, requests, refusals, failed rows, samples waiting to be sent.
inline constexpr const char *kTeamRound =
    "vexmoor: 刷新了 %d 行：%d 次请求，%d 次被拒，%d 行失败，%lld 个记录待发送\n";
inline constexpr const char *kTeamServerAway =
    "vexmoor: 连不上数据库（%s）；记录先存在本机，连上后发送\n";
inline constexpr const char *kTeamServerBack = "vexmoor: 数据库又连上了，发送了本机存下的记录\n";
inline constexpr const char *kTeamCollectorEnded = "vexmoor: 收集器结束，它的行已交还\n";
inline constexpr const char *kTeamCollectorEndedAway =
    "vexmoor: 收集器结束；数据库连不上，%lld 个记录留在本机，下次启动时发送\n";
inline constexpr const char *kTeamNoServer = "vexmoor: 连不上数据库：%s\n";

inline constexpr const char *kTeamStatusList = "共享列表：%s（%d 行）\n";
inline constexpr const char *kTeamStatusCollectors = "活着的收集器：%d\n";
inline constexpr const char *kTeamStatusCollector = "  %s：上次一批 %s，负责 %lld 行（%.0f%%）\n";
inline constexpr const char *kTeamStatusNone = "—";

inline constexpr const char *kTeamAdded = "已添加到共享列表 av%llu\n";
inline constexpr const char *kTeamAlready = "共享列表里已有 av%llu\n";
inline constexpr const char *kTeamRemoved = "已从共享列表删除 av%llu\n";
inline constexpr const char *kTeamNotThere = "没有删除：共享列表里没有 %s\n";
inline constexpr const char *kTeamNoNumber = "没有添加：共享列表只收视频号、BV 号或视频链接\n";

/// A window on the shared list: its status line (UTF-8; made CP936 where it is shown).
inline constexpr const char *kTeamViewing = "共享列表 · %d 个收集器在记录";
inline constexpr const char *kTeamNobody = "共享列表 · 没有收集器在记录";
inline constexpr const char *kTeamAway = "共享列表 · 连不上数据库";

inline constexpr const char *kCopyDone =
    "vexmoor: 复制了 %lld 个记录、%lld 个标题、%lld 个里程碑、%lld 行列表到 %s\n";
inline constexpr const char *kCopyFailed = "vexmoor: 复制没有完成：%s\n";

} // namespace vexmoor::texts
