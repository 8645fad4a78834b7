#pragma once

// People's words for what a query came to; the only place they are made.

#include "video/query_outcome.h"
#include "video/video_list.h"

#include <cstdint>
#include <string>

namespace vexmoor {

/// Why a query failed, in a few words (code page 936): "网站没有回复" (with
/// the transport's words, or "：HTTP 503" for a 5xx), "网站限制了查询（风控校验失败），
/// HH:MM 再试" (the refusal's kind: 风控校验失败 -352, 请求被拦截 -412,
/// 请求过于频繁 -799, 超出限制 -509, 过载保护 -503, or "HTTP 412" / "HTTP 429";
/// then the local time of `retryAt` when known), "网站要求验证，HH:MM 再试"
/// (v_voucher in place of the figures),
/// "安全连接失败", "网站的回复太大", "网站拒绝了查询，代码 " + code + "：" +
/// message, "网站的回复无法识别" with the HTTP status when it was not 200.
std::string FailureReason(const QueryFailure &failure, std::int64_t retryAt = 0);

/// Why a round ended before it asked every row (RoundReport::failure), for
/// the status line (UTF-8): the words of FailureReason, with the time of the
/// next try (`retryAt`, UTC seconds) after a refusal.
std::string RoundFailureText(const QueryFailure &failure, std::int64_t retryAt = 0);

/// Why the site does not show a video, by its code (code page 936): -404 and
/// 0 "网站没有这个视频", 62002 "稿件不可见", 62004 "稿件审核中", 62012
/// "仅UP主自己可见", -403 "需要登录" with a pointer to VEXMOOR_COOKIES.
std::string HiddenReasonText(std::int64_t code, const std::string &messageUtf8 = {});

/// The tooltip line of a row that could not be refreshed (UTF-8): since when
/// (local time of the first failure in a row of failures) and why.
std::string NotRefreshedText(const VideoRow &row);

/// The tooltip line of a row the site does not show (UTF-8): why, and the
/// number it asked.
std::string UnknownRowText(const VideoRow &row);

/// The box of a failed add: its text and its button (code page 936).
struct AddBox {
  std::string text;
  std::string button;
};
/// The box for an add whose query brought no figures. With `reasons` (the
/// JSON interface): the design's for a video the site does not know (-404,
/// "no such doc"), a neutral one naming the reason otherwise. Without: the
/// design's two boxes. `now`: the time a refusal's retryAfter counts from
/// (the box then says when to try again); 0: it says no time.
AddBox AddFailureBox(const QueryOutcome &outcome, bool reasons = true, std::int64_t now = 0);

} // namespace vexmoor
