#pragma once

// The program's own texts. Written here in UTF-8 so a reader sees them;
// held in code page 936, the program's text encoding.

#include "platform/codepage.h"

#include <string>

namespace vexmoor::texts {

inline const std::string kCaption = "Vexmoor";
inline const std::string kAvLabel = Utf8ToCp936("AV号：");
inline const std::string kAdd = Utf8ToCp936("添加");
inline const std::string kDelete = Utf8ToCp936("删除");
inline const std::string kUiFont = Utf8ToCp936("微软雅黑");
// What a screen reader calls the controls that show no text of their own.
inline const std::string kEditName = Utf8ToCp936("AV号、BV号或视频链接");
inline const std::string kLogoName = Utf8ToCp936("Vexmoor 标志");
inline const std::string kTableName = Utf8ToCp936("视频列表");
inline const std::string kStatusName =
    Utf8ToCp936("刷新状态"); ///< the line under the table, its text and action

inline const std::string kColumnTitle = Utf8ToCp936("视频名称");
inline const std::string kColumnAv = Utf8ToCp936("AV号");
inline const std::string kColumnPlays = Utf8ToCp936("播放次数");
inline const std::string kColumnDanmaku = Utf8ToCp936("弹幕数量");
inline const std::string kColumnComments = Utf8ToCp936("评论数量");
inline const std::string kColumnFavourites = Utf8ToCp936("收藏次数");
inline const std::string kColumnCoins = Utf8ToCp936("硬币数量");
inline const std::string kColumnUploader = Utf8ToCp936("UP主");
/// The table's column titles, left to right.
inline const std::string *const kColumnTitles[] = {
    &kColumnTitle,    &kColumnAv,         &kColumnPlays, &kColumnDanmaku,
    &kColumnComments, &kColumnFavourites, &kColumnCoins, &kColumnUploader};

inline const std::string kBoxCaption = Utf8ToCp936("提示");
inline const std::string kInvalidAvMarker = Utf8ToCp936("无效AV号");
inline const std::string kInvalidAvMessage = Utf8ToCp936("无效AV号！你撸多了眼花了吧？");
inline const std::string kInvalidAvButton = Utf8ToCp936("我会戒掉的");
inline const std::string kUnknownErrorMessage = Utf8ToCp936("未知异常，请重试！");
inline const std::string kConfirm = Utf8ToCp936("确认");
inline const std::string kRefreshing = Utf8ToCp936("正在刷新");
inline const std::string kNoSelectionMessage = Utf8ToCp936("你还没有选中条目呢！");
inline const std::string kSaveFailedMessage = Utf8ToCp936("观看列表没能保存。");
inline const std::string kSaveFailedReason = Utf8ToCp936("原因：");
inline const std::string kSaveFailedFile = Utf8ToCp936("文件：");
inline const std::string kSaveFailedSystem = Utf8ToCp936("系统的说明：");
inline const std::string kListIsDirectory = Utf8ToCp936("列表文件的位置是一个目录，不是文件。");
inline const std::string kListIsDevice = Utf8ToCp936("列表文件的位置是一个设备，不是文件。");
inline const std::string kListIsPipe = Utf8ToCp936("列表文件的位置是一个管道或套接字，不是文件。");
inline const std::string kListLinkDangles = Utf8ToCp936("列表文件是一个链接，它指向的文件不存在。");
inline const std::string kListTooLarge = Utf8ToCp936("列表文件超过 16 MiB，不像是观看列表。");
inline const std::string kListCannotWrite = Utf8ToCp936("列表文件无法写入。");
inline const std::string kSaveFailedKept = Utf8ToCp936("（原来的文件没有改动）");
inline const std::string kSaveFailedRows =
    Utf8ToCp936("没保存的列表（文件的写法，最后一行在前），可以复制：");
inline const std::string kSaveFailedMore = Utf8ToCp936("……共 ");
inline const std::string kSaveFailedCount = Utf8ToCp936(" 个");

// The history's state under the table.
inline const std::string kHistoryCannotWrite =
    Utf8ToCp936("历史记录暂时无法写入，数字先留在内存里，下次刷新时再写。");
inline const std::string kHistoryWorksAgain = Utf8ToCp936("历史记录又能写入了。");

// Why a row could not be refreshed (its tooltip).
inline const std::string kNotRefreshedSince = Utf8ToCp936("自 %s 起未能刷新：");
inline const std::string kNoReply = Utf8ToCp936("网站没有回复");
inline const std::string kRefusedBySite = Utf8ToCp936("网站拒绝了查询，代码 ");
inline const std::string kBadReply = Utf8ToCp936("网站的回复无法识别");
inline const std::string kReasonSeparator = Utf8ToCp936("：");
inline const std::string kDetailOpen = Utf8ToCp936("（");
inline const std::string kDetailClose = Utf8ToCp936("）");
inline const std::string kRateLimited = Utf8ToCp936("网站限制了查询，%s 再试");
inline const std::string kRateLimitedNow = Utf8ToCp936("网站限制了查询");
inline const std::string kRetryAt = Utf8ToCp936("，%s 再试");
// How the site refused, by its code (HTTP 412 and 429 by their status).
inline const std::string kRiskCheckFailed = Utf8ToCp936("风控校验失败");
inline const std::string kIntercepted = Utf8ToCp936("请求被拦截");
inline const std::string kTooFrequent = Utf8ToCp936("请求过于频繁");
inline const std::string kOverLimit = Utf8ToCp936("超出限制");
inline const std::string kOverloaded = Utf8ToCp936("过载保护");
inline const std::string kChallenged = Utf8ToCp936("网站要求验证");
inline const std::string kTlsFailed = Utf8ToCp936("安全连接失败");
inline const std::string kReplyTooLarge = Utf8ToCp936("网站的回复太大");
inline const std::string kDetailRefused = Utf8ToCp936("连接被拒绝");
inline const std::string kDetailNoHost = Utf8ToCp936("找不到服务器");
inline const std::string kDetailTimedOut = Utf8ToCp936("等待超时");
inline const std::string kDetailCertificate = Utf8ToCp936("证书不可信");
inline const std::string kDetailHandshake = Utf8ToCp936("握手失败");

// Why the site does not show a video.
inline const std::string kNotFound = Utf8ToCp936("网站没有这个视频");
inline const std::string kInvisible = Utf8ToCp936("稿件不可见");
inline const std::string kInReview = Utf8ToCp936("稿件审核中");
inline const std::string kUploaderOnly = Utf8ToCp936("仅UP主自己可见");
inline const std::string kNeedsLogin =
    Utf8ToCp936("需要登录（可用 VEXMOOR_COOKIES 给出浏览器导出的登录 Cookie 文件）");
inline const std::string kHiddenCode = Utf8ToCp936("网站不显示这个视频，代码 ");
inline const std::string kUnknownNumber = Utf8ToCp936("，AV号 ");
inline const std::string kAddFailed = Utf8ToCp936("没能添加：");

// The tray icon: its menu, its tooltip and its balloon.
inline const std::string kTrayShowWindow = Utf8ToCp936("显示窗口");
inline const std::string kTrayRefreshNow = Utf8ToCp936("立即刷新");
inline const std::string kTrayPause = Utf8ToCp936("暂停刷新");
inline const std::string kTrayResume = Utf8ToCp936("继续刷新");
inline const std::string kTraySettings = Utf8ToCp936("设置…");
inline const std::string kTrayQuit = Utf8ToCp936("退出");
inline const std::string kTrayDot = Utf8ToCp936(" · ");
inline const std::string kTrayVideos = Utf8ToCp936(" 个视频");
inline const std::string kTrayLastRound = Utf8ToCp936("上次刷新 ");
inline const std::string kTrayNextRound = Utf8ToCp936("下次刷新 ");
inline const std::string kTrayNoRoundYet = Utf8ToCp936("还没有刷新过");
inline const std::string kTrayRefreshing = Utf8ToCp936("正在刷新");
inline const std::string kTrayPaused = Utf8ToCp936("已暂停刷新（托盘菜单的“继续刷新”）");
inline const std::string kTraySitePause = Utf8ToCp936("网站要求暂停到 ");
inline const std::string kTrayLastFailure = Utf8ToCp936("上次刷新失败 ");
inline const std::string kTrayRows = Utf8ToCp936(" 行：");
inline const std::string kTrayStillRunning = Utf8ToCp936("Vexmoor 还在托盘里");
inline const std::string kTrayStillRunningBody =
    Utf8ToCp936("窗口关了，刷新照常进行。点托盘图标打开窗口，用托盘菜单的“退出”结束程序；"
                "设置里可以改为关窗即退出。");
// The settings dialog.
inline const std::string kSettingsTitle = Utf8ToCp936("设置");
inline const std::string kSettingsRefresh = Utf8ToCp936("刷新间隔");
inline const std::string kSettingsSeconds = Utf8ToCp936(" 秒");
inline const std::string kSettingsNotify = Utf8ToCp936("里程碑通知");
inline const std::string kSettingsNotifyOn = Utf8ToCp936("播放、收藏、投币突破时在桌面上通知");
inline const std::string kSettingsPlays = Utf8ToCp936("播放");
inline const std::string kSettingsFavourites = Utf8ToCp936("收藏");
inline const std::string kSettingsCoins = Utf8ToCp936("投币");
inline const std::string kSettingsCloseToTray = Utf8ToCp936("关闭窗口时");
inline const std::string kSettingsCloseToTrayOn = Utf8ToCp936("留在托盘里继续刷新");
inline const std::string kSettingsNoTray = Utf8ToCp936("（这个桌面没有托盘，关闭窗口即退出）");
inline const std::string kSettingsAutostart = Utf8ToCp936("登录时");
inline const std::string kSettingsAutostartOn = Utf8ToCp936("自动启动（在托盘里）");
inline const std::string kSettingsCookies = Utf8ToCp936("登录 Cookie 文件");
inline const std::string kSettingsBrowse = Utf8ToCp936("浏览…");
inline const std::string kSettingsCookiesPick = Utf8ToCp936("选择浏览器导出的 Cookie 文件");
inline const std::string kSettingsPalette = Utf8ToCp936("外观");
inline const std::string kSettingsSystem = Utf8ToCp936("跟随系统");
inline const std::string kSettingsLight = Utf8ToCp936("浅色");
inline const std::string kSettingsDark = Utf8ToCp936("深色");
inline const std::string kSettingsSetBy = Utf8ToCp936("本次运行由环境变量 %s 决定");
inline const std::string kSettingsNextStart = Utf8ToCp936("下次启动时生效");
inline const std::string kSettingsSave = Utf8ToCp936("保存");
inline const std::string kSettingsCancel = Utf8ToCp936("取消");
inline const std::string kSettingsSaveFailed = Utf8ToCp936("设置没能保存：");

// The line under the table while the person has paused the rounds.
inline const std::string kRefreshPaused = Utf8ToCp936("已暂停刷新");
inline const std::string kRefreshPausedNote = Utf8ToCp936(" · 已暂停刷新");

} // namespace vexmoor::texts

// The command line's lines on standard error (UTF-8, as the terminal reads
// them); `--help` keeps its English beside the Chinese.
namespace vexmoor::texts {

inline constexpr const char *kUnknownOption = "没有这个选项 ";
inline constexpr const char *kNoDisplay =
    "没有可以打开窗口的显示（DISPLAY 没有设置）；--print-table 不需要显示";
/// "…；共 N 行，其中 k 行没有刷新，本轮不再查询"
inline constexpr const char *kRefusedRowsOf = "；共 ";
inline constexpr const char *kRefusedRowsHave = " 行，其中 ";
inline constexpr const char *kRefusedRowsEnd = " 行没有刷新，本轮不再查询";

} // namespace vexmoor::texts
