#pragma once

// The texts of the history: growth tooltips, the table's right-click menu
// and the chart window. UTF-8 here, code page 936 in use.

#include "platform/codepage.h"

#include <string>

namespace vexmoor::texts {

inline const std::string kUploaderLine = Utf8ToCp936("UP主：");
inline const std::string kSinceRefresh = Utf8ToCp936("上次刷新以来");
inline const std::string kOverDay = Utf8ToCp936("24小时");
inline const std::string kOverWeek = Utf8ToCp936("7天");
inline const std::string kSinceFirst = Utf8ToCp936("首次记录以来");
/// "（", time, " 起）：", change
inline const std::string kSinceOpen = Utf8ToCp936("（");
inline const std::string kSinceClose = Utf8ToCp936(" 起）：");
inline const std::string kNoChange = Utf8ToCp936("无变化");
inline const std::string kHiddenFigure = Utf8ToCp936("未公开");

inline const std::string kMenuOpenPage = Utf8ToCp936("打开页面");
inline const std::string kMenuChart = Utf8ToCp936("历史图表…");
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
inline const std::string kExportFailed = Utf8ToCp936("导出失败：");

} // namespace vexmoor::texts
