// People's words for each outcome a query can come to.

#include "platform/codepage.h"
#include "video/video_list.h"
#include "window/outcome_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vexmoor {
namespace {

using ::testing::HasSubstr;

// Feeds hand-built query outcomes and table rows to the functions that word them, and compares the
// words with UTF-8 literals. No site or window is involved, so a failure here points at the
// wording alone. `AddFailureBox` returns CP936 bytes, which `U` converts before the comparison;
// the row tooltip functions are compared directly, as their text is already UTF-8.
std::string U(const std::string &cp936) { return Cp936ToUtf8(cp936); }

TEST(OutcomeTextsTest, EachReasonItsText) {
  struct Case {
    const char *name;
    QueryOutcome outcome;
    const char *box; // the add box's text
    const char *button;
  };
  const auto unknown = [](std::int64_t code) {
    QueryOutcome o;
    o.kind = QueryOutcome::Kind::kUnknown;
    o.code = code;
    return o;
  };
  // Leaves `kind` at its default and fills in the failure alone. A status or code given here need
  // not reach the text: 412 with `kRefused` is not shown, while 502 with `kUnreadable` appears as
  // HTTP 502.
  const auto failed = [](FailureKind kind, long status = 0, std::int64_t code = 0,
                         std::string message = {}) {
    QueryOutcome o;
    o.failure = {kind, status, code, std::move(message)};
    return o;
  };
  const Case cases[] = {
      {"not found", unknown(-404), "无效AV号！你撸多了眼花了吧？", "我会戒掉的"},
      {"no such doc", unknown(0), "无效AV号！你撸多了眼花了吧？", "我会戒掉的"},
      {"62002", unknown(62002), "稿件不可见", "确认"},
      {"62004", unknown(62004), "稿件审核中", "确认"},
      {"62012", unknown(62012), "仅UP主自己可见", "确认"},
      {"-403", unknown(-403), "需要登录（可用 VEXMOOR_COOKIES 给出浏览器导出的登录 Cookie 文件）",
       "确认"},
      {"refused", failed(FailureKind::kRefused, 412), "没能添加：网站限制了查询", "确认"},
      {"no reply", failed(FailureKind::kNoReply), "没能添加：网站没有回复", "确认"},
      {"tls", failed(FailureKind::kTls), "没能添加：安全连接失败", "确认"},
      // The transport's few English words are told in Chinese, or left out.
      {"connection refused", failed(FailureKind::kNoReply, 0, 0, "connection refused"),
       "没能添加：网站没有回复：连接被拒绝", "确认"},
      {"host not found", failed(FailureKind::kNoReply, 0, 0, "host not found"),
       "没能添加：网站没有回复：找不到服务器", "确认"},
      {"timed out", failed(FailureKind::kNoReply, 0, 0, "timed out"),
       "没能添加：网站没有回复：等待超时", "确认"},
      {"untrusted", failed(FailureKind::kTls, 0, 0, "certificate not trusted"),
       "没能添加：安全连接失败：证书不可信", "确认"},
      {"other words", failed(FailureKind::kNoReply, 0, 0, "Failure when receiving data"),
       "没能添加：网站没有回复", "确认"},
      {"too large", failed(FailureKind::kTooLarge), "没能添加：网站的回复太大", "确认"},
      {"unreadable", failed(FailureKind::kUnreadable, 502),
       "没能添加：网站的回复无法识别（HTTP 502）", "确认"},
      {"site error", failed(FailureKind::kSiteError, 200, -400, "请求错误"),
       "没能添加：网站拒绝了查询，代码 -400：请求错误", "确认"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const AddBox box = AddFailureBox(c.outcome);
    EXPECT_EQ(U(box.text), c.box);
    EXPECT_EQ(U(box.button), c.button);
  }
  // The XML interface keeps the design's two boxes.
  EXPECT_EQ(U(AddFailureBox(unknown(62002), false).text), "无效AV号！你撸多了眼花了吧？");
  // With false as the second argument the reason is dropped: 62002 gets the same text as -404, and
  // a refusal gets the general one.
  EXPECT_EQ(U(AddFailureBox(failed(FailureKind::kRefused), false).text), "未知异常，请重试！");
}

TEST(OutcomeTextsTest, RowTooltipsSayUntilWhenAndWhichNumber) {
  // The tooltip shows local time, so the zone is fixed first: 1767225600 is midnight UTC and reads
  // 08:00 here. `tzset` makes the C library take up the changed variable.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  VideoRow refused;
  refused.state = RowState::kNotRefreshed;
  refused.failure.kind = FailureKind::kRefused;
  refused.failingSince = 1767225600; // 2026-01-01 08:00 in Beijing
  // Two minutes after 08:00, hence 08:02 in the text, which gives no date for the retry.
  refused.retryAt = refused.failingSince + 120;
  EXPECT_EQ(NotRefreshedText(refused),
            "自 2026-01-01 08:00 起未能刷新：网站限制了查询，08:02 再试");

  VideoRow hidden;
  hidden.state = RowState::kUnknown;
  hidden.entry = "62012";
  hidden.unknownCode = 62012;
  EXPECT_EQ(UnknownRowText(hidden), "仅UP主自己可见，AV号 62012");
  // Now the code and the AV number differ, which shows that the number in the text comes from
  // `entry`.
  hidden.unknownCode = -404;
  EXPECT_EQ(UnknownRowText(hidden), "网站没有这个视频，AV号 62012");
  // The variable belongs to the whole process, so the zone must not carry over to later tests.
  unsetenv("TZ");
  tzset();
}

} // namespace
} // namespace vexmoor
