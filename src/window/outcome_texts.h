#pragma once

// People's words for what a query came to; the only place they are made.

#include "video/query_outcome.h"
#include "video/video_list.h"

#include <string>

namespace vexmoor {

/// Why a query failed, in a few words (code page 936): "网站没有回复",
/// "网站拒绝了查询，代码 " + code + "：" + message, "网站的回复无法识别" with
/// the HTTP status when it was not 200.
std::string FailureReason(const QueryFailure &failure);

/// The tooltip line of a row that could not be refreshed (UTF-8): since when
/// (local time of the first failure in a row of failures) and why.
std::string NotRefreshedText(const VideoRow &row);

/// The box of a failed add: its text and its button (code page 936).
struct AddBox {
  std::string text;
  std::string button;
};
/// The box for an add whose query brought no figures.
AddBox AddFailureBox(const QueryOutcome &outcome);

} // namespace vexmoor
