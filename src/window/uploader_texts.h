#pragma once

// The texts of followed uploaders: the edit box's boxes, the row menu, the
// panel, the notices and the followers' chart. UTF-8 here; code page 936
// where the window's controls take it.

#include "platform/codepage.h"
#include "video/uploader_reply.h"
#include "video/uploader_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexmoor::texts {

inline const std::string kMenuFollowUploader = Utf8ToCp936("关注这位UP主");
inline const std::string kMenuFollowedUploaders = Utf8ToCp936("关注的UP主…");
inline const std::string kAlreadyFollowed = Utf8ToCp936("已经关注了这位UP主。");
inline const std::string kOwnerUnknown = Utf8ToCp936("没能得知这个视频的UP主。");
inline const std::string kNotFollowedUnknown = Utf8ToCp936("网站没有这位UP主，没有关注：");

// The panel (UTF-8: it is drawn by Qt as it is).
inline constexpr const char *kPanelCaption = "关注的UP主";
inline const std::vector<std::string> kPanelColumns = {
    "UP主", "UID", "粉丝数", "今日变化", "上次检查", "今日新视频", "状态"};
inline const std::vector<std::string> kPanelButtons = {"打开空间", "粉丝图表", "取消关注"};
inline constexpr const char *kPanelEmpty =
    "还没有关注UP主。在输入框里输入UP主的空间地址（space.bilibili.com/…）或 UID:号码，再点“添加”；"
    "或者在列表的右键菜单里选“关注这位UP主”。";
inline constexpr const char *kNeverChecked = "还没有检查";
inline constexpr const char *kStateFine = "正常";
inline constexpr const char *kUploaderUnknown = "网站没有这位UP主";
inline constexpr const char *kSpaceHidden = "UP主的空间未公开";
inline constexpr const char *kSiteCode = "，代码 ";

// The followers' chart.
inline constexpr const char *kFollowerChartCaption = "粉丝数 - ";
inline constexpr const char *kFollowerFigure = "粉丝数";
inline constexpr const char *kFollowerChartEmpty = "还没有粉丝数的记录";

} // namespace vexmoor::texts

namespace vexmoor {

/// "UP主 名字 发布了新视频：标题" (UTF-8), the notice of a new upload.
std::string NewUploadText(const std::string &uploader, const std::string &title);

/// How the panel and standard error name an uploader: their name, else "UID:MID".
std::string UploaderLabel(const UploaderState &state);

/// Why a check brought nothing (UTF-8): "网站没有这位UP主，代码 -404",
/// "UP主的空间未公开，代码 53013：…", or the reason of a failed query (a
/// refusal with the time of the next try, `retryAt`); empty for an answer.
std::string UploaderProblemText(const UploaderCheck &check, std::int64_t retryAt = 0);

/// The panel's cells of one uploader, in the order of kPanelColumns.
std::vector<std::string> UploaderPanelRow(const UploaderState &state);

} // namespace vexmoor
