/*
 * Holds the window's own wording as code-page-936 strings, converted during static initialization,
 * and the command line's wording as plain UTF-8 constants that need no conversion. Controls and
 * boxes that work in code page 936 take the strings directly; code that builds UTF-8 text, such as
 * CellText, passes them through Cp936ToUtf8 first. Many entries are fragments that a caller joins
 * with a code, a count or a time, and two hold a %s to be filled in. Changing a space, a bracket
 * or a placeholder therefore changes the sentence built around it.
 */
#pragma once

// The program's own texts. Written here in UTF-8 so a reader sees them;
// held in code page 936, the program's text encoding.

#include "platform/codepage.h"

#include <string>

namespace vexmoor::texts {

// ASCII has the same bytes in UTF-8 and code page 936, so this one needs no conversion.
inline const std::string kCaption = "Vexmoor";
inline const std::string kAvLabel = Utf8ToCp936("AV号：");
inline const std::string kAdd = Utf8ToCp936("添加");
inline const std::string kDelete = Utf8ToCp936("删除");
inline const std::string kUiFont = Utf8ToCp936("微软雅黑");
// What a screen reader calls the controls that show no text of their own.
inline const std::string kEditName = Utf8ToCp936("AV号、BV号或视频链接");
inline const std::string kLogoName = Utf8ToCp936("Vexmoor 标志");
inline const std::string kTableName = Utf8ToCp936("视频列表");

// The header menu cuts the figures' titles to their first two characters and adds a mark, so those
// two must tell the columns apart: 播放, 弹幕, 评论, 收藏, 硬币. The array below must keep the order of
// VideoColumn, because a title is looked up as kColumnTitles[column - 1].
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
// Stands in the AV column in place of the entry while a row's state is kUnknown. The entry itself
// stays in the model, so the marker must not be read back as a number.
inline const std::string kInvalidAvMarker = Utf8ToCp936("无效AV号");
inline const std::string kInvalidAvMessage = Utf8ToCp936("无效AV号！你撸多了眼花了吧？");
inline const std::string kInvalidAvButton = Utf8ToCp936("我会戒掉的");
inline const std::string kUnknownErrorMessage = Utf8ToCp936("未知异常，请重试！");
inline const std::string kConfirm = Utf8ToCp936("确认");
inline const std::string kRefreshing = Utf8ToCp936("正在刷新");
inline const std::string kNoSelectionMessage = Utf8ToCp936("你还没有选中条目呢！");
inline const std::string kSaveFailedMessage = Utf8ToCp936("观看列表没能保存。");
// This label and the next two end in a full-width colon, so what follows needs no separator of its
// own.
inline const std::string kSaveFailedReason = Utf8ToCp936("原因：");
inline const std::string kSaveFailedFile = Utf8ToCp936("文件：");
inline const std::string kSaveFailedSystem = Utf8ToCp936("系统的说明：");
inline const std::string kListIsDirectory = Utf8ToCp936("列表文件的位置是一个目录，不是文件。");
inline const std::string kListIsDevice = Utf8ToCp936("列表文件的位置是一个设备，不是文件。");
inline const std::string kListIsPipe = Utf8ToCp936("列表文件的位置是一个管道或套接字，不是文件。");
inline const std::string kListLinkDangles = Utf8ToCp936("列表文件是一个链接，它指向的文件不存在。");
// The limit is written out in the text; if the limit on the list file's size changes, this
// sentence must change with it.
inline const std::string kListTooLarge = Utf8ToCp936("列表文件超过 16 MiB，不像是观看列表。");
inline const std::string kListCannotWrite = Utf8ToCp936("列表文件无法写入。");
inline const std::string kSaveFailedKept = Utf8ToCp936("（原来的文件没有改动）");
inline const std::string kSaveFailedRows =
    Utf8ToCp936("没保存的列表（文件的写法，最后一行在前），可以复制：");
// With a count and the next piece, this closes a shortened list: "……共 120 个".
inline const std::string kSaveFailedMore = Utf8ToCp936("……共 ");
inline const std::string kSaveFailedCount = Utf8ToCp936(" 个");

// The history's state under the table.
inline const std::string kHistoryCannotWrite =
    Utf8ToCp936("历史记录暂时无法写入，数字先留在内存里，下次刷新时再写。");
inline const std::string kHistoryWorksAgain = Utf8ToCp936("历史记录又能写入了。");

// Why a row could not be refreshed (its tooltip).
inline const std::string kNotRefreshedSince = Utf8ToCp936("自 %s 起未能刷新：");
inline const std::string kNoReply = Utf8ToCp936("网站没有回复");
// The site's code is added at the end, so the trailing space has to stay.
inline const std::string kRefusedBySite = Utf8ToCp936("网站拒绝了查询，代码 ");
inline const std::string kBadReply = Utf8ToCp936("网站的回复无法识别");
inline const std::string kReasonSeparator = Utf8ToCp936("：");
// The pair encloses a closer cause after a general one, as in "网站没有回复（等待超时）".
inline const std::string kDetailOpen = Utf8ToCp936("（");
inline const std::string kDetailClose = Utf8ToCp936("）");
// Needs a time for its %s; the next text says the same where there is no time to give.
inline const std::string kRateLimited = Utf8ToCp936("网站限制了查询，%s 再试");
inline const std::string kRateLimitedNow = Utf8ToCp936("网站限制了查询");
inline const std::string kTlsFailed = Utf8ToCp936("安全连接失败");
inline const std::string kReplyTooLarge = Utf8ToCp936("网站的回复太大");
// These short causes are phrases without a full stop, so they fit inside the brackets above.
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
// Names VEXMOOR_COOKIES literally; renaming that setting means changing this text too.
inline const std::string kNeedsLogin =
    Utf8ToCp936("需要登录（可用 VEXMOOR_COOKIES 给出浏览器导出的登录 Cookie 文件）");
// Ends ready for a number, for codes that have no wording of their own above.
inline const std::string kHiddenCode = Utf8ToCp936("网站不显示这个视频，代码 ");
// Begins with a comma because it continues a sentence already begun, as in "…，AV号 170001".
inline const std::string kUnknownNumber = Utf8ToCp936("，AV号 ");
inline const std::string kAddFailed = Utf8ToCp936("没能添加：");

} // namespace vexmoor::texts

// The command line's lines on standard error (UTF-8, as the terminal reads
// them); `--help` keeps its English beside the Chinese.
namespace vexmoor::texts {

// From here on the texts are compile-time constants, usable even before the strings above have
// been converted.
inline constexpr const char *kUnknownOption = "没有这个选项 ";
inline constexpr const char *kNoDisplay =
    "没有可以打开窗口的显示（DISPLAY 没有设置）；--print-table 不需要显示";
/// "…；共 N 行，其中 k 行没有刷新，本轮不再查询"
inline constexpr const char *kRefusedRowsOf = "；共 ";
// With the pieces around it and counts of 20 and 3: "；共 20 行，其中 3 行没有刷新，本轮不再查询".
inline constexpr const char *kRefusedRowsHave = " 行，其中 ";
inline constexpr const char *kRefusedRowsEnd = " 行没有刷新，本轮不再查询";

} // namespace vexmoor::texts
