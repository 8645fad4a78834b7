/*
 * Exercises the batch query without a network: ids go into a URL or into batches, and hand-built
 * replies go through ParseBatchReply. Small helpers nest to make a reply, from the JSON of one
 * video to a body to an HttpReply. The checks then follow two levels of result: a verdict on the
 * whole batch, and, when it was answered, one entry per id asked that says whether its figures can
 * be used. The last test covers the code tables behind those verdicts. The tests share no state,
 * so their order does not matter.
 */
#include "video/batch_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmoor {
namespace {

using Kind = BatchOutcome::Kind;

// One entry as the site writes it, with figures that tell the fields apart.
std::string Entry(std::uint64_t aid, int attr = 0, const std::string &play = "101") {
  // The id also goes into the title and the uploader's name, so an entry matched to the wrong
  // video shows up in its texts. `play` is pasted in as raw JSON: a caller passes 101 for a number
  // and must bring the quotes itself for a text.
  const std::string id = std::to_string(aid);
  return "{\"id\":" + id + ",\"type\":2,\"title\":\"\\u6807\\u9898" + id +
         " 😀\",\"attr\":" + std::to_string(attr) + ",\"upper\":{\"mid\":7,\"name\":\"UP " + id +
         "\",\"face\":\"\"},"
         "\"cnt_info\":{\"collect\":104,\"play\":" +
         play +
         ",\"danmaku\":102,\"vt\":0,\"reply\":103,\"view_text_1\":\"1\",\"coin\":105,"
         "\"thumb_up\":106,\"share\":107},\"season\":null}";
}

HttpReply Reply(long status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Wraps the entries, in the order given, in a reply with status 200 and code 0. An empty list
// gives an empty data array.
HttpReply Data(const std::vector<std::string> &entries) {
  std::string body = "{\"code\":0,\"message\":\"success\",\"ttl\":1,\"data\":[";
  for (std::size_t i = 0; i < entries.size(); ++i)
    body += (i ? "," : "") + entries[i];
  return Reply(200, body + "]}");
}

TEST(BatchQueryTest, UrlNamesUpToThirtyInOrder) {
  EXPECT_EQ(
      BuildBatchUrl("https://api.bilibili.com", std::vector<std::uint64_t>{170001, 2}),
      "https://api.bilibili.com/medialist/gateway/base/resource/infos?resources=170001:2,2:2");
  // 75 ids split into 30, 30 and 15, so the third batch starts at 2 * 30 + 1 = 61.
  std::vector<std::uint64_t> many(75);
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i] = i + 1;
  // Given more than thirty ids, the builder stops after the thirtieth and drops the rest, so a
  // longer list has to be split first. The leading "=" in the expected ending pins the start of
  // the list as well.
  const std::string url = BuildBatchUrl("http://127.0.0.1:9", many);
  EXPECT_THAT(url, ::testing::EndsWith("=1:2,2:2,3:2,4:2,5:2,6:2,7:2,8:2,9:2,10:2,11:2,12:2,13:2,"
                                       "14:2,15:2,16:2,17:2,18:2,19:2,20:2,21:2,22:2,23:2,24:2,"
                                       "25:2,26:2,27:2,28:2,29:2,30:2"));
  const auto batches = SplitIntoBatches(many);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), 30u);
  EXPECT_EQ(batches[2].size(), 15u);
  EXPECT_EQ(batches[2].front(), 61u);
  // No ids give no batch at all, rather than one empty batch that would still be sent.
  EXPECT_TRUE(SplitIntoBatches({}).empty());
}

TEST(BatchQueryTest, AllPresentGiveTheSevenFiguresInUtf8) {
  const std::vector<std::uint64_t> asked{3, 1};
  const BatchOutcome outcome = ParseBatchReply(Data({Entry(1), Entry(3)}), asked);
  ASSERT_EQ(outcome.kind, Kind::kAnswered);
  ASSERT_EQ(outcome.entries.size(), 2u);
  const BatchEntry &first = outcome.entries[0];
  EXPECT_EQ(first.aid, 3u) << "in the order asked, not the reply's";
  ASSERT_TRUE(first.hasFigures);
  EXPECT_EQ(first.video.aid, 3u);
  EXPECT_EQ(first.video.title, "标题3 😀");
  EXPECT_EQ(first.video.uploader, "UP 3");
  // Figures have a fixed order that is not the reply's: collect comes first in the JSON with 104
  // but lands at index 3, while play, 101, is index 0.
  for (int i = 0; i < kFigureKinds; ++i)
    EXPECT_EQ(first.video.figures[i].value, 101 + i) << "figure " << i;
}

// A figure below 0 or above 10^15, as a number or as text, makes its entry
// unreadable: the view query asks that video.
TEST(BatchQueryTest, AFigureOutOfRangeIsAskedByTheView) {
  // Both ends of the range are allowed: 0 and 10^15 pass, -1 and 10^15 + 1 do not. The long
  // numbers sit at the limits of 64-bit types, where a careless conversion could wrap:
  // 18446744073709551615 turned into a signed value would be -1. The quoted 20-digit text fits no
  // 64-bit type.
  const std::pair<std::string, bool> plays[] = {
      {"1000000000000000", true},          {"0", true},
      {"1000000000000001", false},         {"-1", false},
      {"9223372036854775807", false},      {"-9223372036854775808", false},
      {"18446744073709551615", false},     {"\"-7\"", false},
      {"\"99999999999999999999\"", false}, {"\"12\"", true},
  };
  for (const auto &[play, readable] : plays) {
    SCOPED_TRACE(play);
    const BatchOutcome outcome =
        ParseBatchReply(Data({Entry(1, 0, play)}), std::vector<std::uint64_t>{1});
    // An unusable figure costs only its own entry; the batch still counts as answered.
    ASSERT_EQ(outcome.kind, Kind::kAnswered);
    ASSERT_EQ(outcome.entries.size(), 1u);
    EXPECT_EQ(outcome.entries[0].hasFigures, readable);
  }
}

// Per video: what the reply says, and whether the view query must ask it.
TEST(BatchQueryTest, EachVideoLeftOutMarkedOrIncompleteIsAskedByTheView) {
  const std::vector<std::uint64_t> asked{1, 2, 3, 4, 5};
  const std::string noUploader = "{\"id\":4,\"title\":\"t\",\"attr\":0,\"cnt_info\":{}}";
  const BatchOutcome outcome =
      ParseBatchReply(Data({Entry(1), Entry(3, 9), noUploader, Entry(5, 0, "\"--\"")}), asked);
  // Four entries came back for five ids, yet the result has five, lined up with `asked`: index 1
  // stands for video 2, which the reply lacks.
  ASSERT_EQ(outcome.kind, Kind::kAnswered);
  ASSERT_EQ(outcome.entries.size(), 5u);
  EXPECT_TRUE(outcome.entries[0].hasFigures);
  EXPECT_FALSE(outcome.entries[1].hasFigures) << "left out";
  EXPECT_FALSE(outcome.entries[2].hasFigures) << "attr 9";
  EXPECT_FALSE(outcome.entries[3].hasFigures) << "no uploader, no figures";
  ASSERT_TRUE(outcome.entries[4].hasFigures);
  // A text that is no number is kept as text without a value, and the entry stays usable, unlike
  // one with a number out of range.
  EXPECT_EQ(outcome.entries[4].video.figures[0], (Figure{std::nullopt, "--"})) << "hidden plays";
  // With code 0, null data still yields an entry for each id asked, whereas an object in its place
  // fails the whole batch, as the next test shows.
  EXPECT_EQ(ParseBatchReply(Reply(200, "{\"code\":0,\"data\":null}"), asked).entries.size(), 5u);
}

TEST(BatchQueryTest, WholeBatchRefusedOrAskedEachByTheView) {
  const std::string page = "<!DOCTYPE html><html><body>The request was rejected</body></html>";
  struct Case {
    const char *name;
    HttpReply reply;
    Kind kind;
    FailureKind why;
    std::int64_t code;
  };
  // The HTTP status can decide alone: 429 is a refusal even though its body says code 0. A refusal
  // can also come as a code under status 200. The same HTML page is a refusal under 412 but merely
  // unreadable under 404, where the videos are still asked one by one.
  const Case cases[] = {
      {"412 HTML", Reply(412, page), Kind::kRefused, FailureKind::kRefused, 0},
      {"429 JSON code 0", Reply(429, "{\"code\":0,\"data\":[]}"), Kind::kRefused,
       FailureKind::kRefused, 0},
      {"-412 JSON", Reply(200, "{\"code\":-412,\"message\":\"请求被拦截\"}"), Kind::kRefused,
       FailureKind::kRefused, -412},
      {"-352", Reply(200, "{\"code\":-352,\"message\":\"风控校验失败\"}"), Kind::kRefused,
       FailureKind::kRefused, -352},
      {"-799", Reply(200, "{\"code\":-799,\"message\":\"请求过于频繁\"}"), Kind::kRefused,
       FailureKind::kRefused, -799},
      {"-509", Reply(200, "{\"code\":-509,\"message\":\"请求过于频繁\"}"), Kind::kRefused,
       FailureKind::kRefused, -509},
      {"-400", Reply(200, "{\"code\":-400,\"message\":\"请求错误\"}"), Kind::kAskEach,
       FailureKind::kSiteError, -400},
      {"404 page", Reply(404, page), Kind::kAskEach, FailureKind::kUnreadable, 0},
      {"not JSON", Reply(200, "{\"code\":0,\"data\":["), Kind::kAskEach, FailureKind::kUnreadable,
       0},
      {"data no array", Reply(200, "{\"code\":0,\"data\":{}}"), Kind::kAskEach,
       FailureKind::kUnreadable, 0},
  };
  const std::vector<std::uint64_t> asked{1, 2};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const BatchOutcome outcome = ParseBatchReply(c.reply, asked);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.failure.kind, c.why);
    EXPECT_EQ(outcome.failure.code, c.code);
    EXPECT_EQ(outcome.failure.httpStatus, c.reply.status);
    // Without an answer there are no entries, so `kind` has to be checked before indexing by
    // position in `asked`.
    EXPECT_TRUE(outcome.entries.empty());
  }
  // Here the transport error alone decides, since no status or body is set. A timeout is reported
  // as no reply, while a TLS error keeps a failure kind of its own.
  HttpReply none;
  none.error = HttpError::kTimeout;
  EXPECT_EQ(ParseBatchReply(none, asked).kind, Kind::kFailed);
  EXPECT_EQ(ParseBatchReply(none, asked).failure.kind, FailureKind::kNoReply);
  none.error = HttpError::kTls;
  EXPECT_EQ(ParseBatchReply(none, asked).failure.kind, FailureKind::kTls);
}

TEST(BatchQueryTest, ReasonsOfTheViewCodes) {
  EXPECT_EQ(HiddenReasonOf(-404), HiddenReason::kNotFound);
  EXPECT_EQ(HiddenReasonOf(62002), HiddenReason::kInvisible);
  EXPECT_EQ(HiddenReasonOf(62004), HiddenReason::kInReview);
  EXPECT_EQ(HiddenReasonOf(62012), HiddenReason::kUploaderOnly);
  EXPECT_EQ(HiddenReasonOf(-403), HiddenReason::kNeedsLogin);
  // A code without a reason of its own falls back to kOther.
  EXPECT_EQ(HiddenReasonOf(-400), HiddenReason::kOther);
  EXPECT_TRUE(IsRefusal(200, -799));
  // -403 concerns the one video, which needs a login, so it must not count as the site refusing
  // requests. A 404 without any code is no refusal either.
  EXPECT_FALSE(IsRefusal(200, -403));
  EXPECT_FALSE(IsRefusal(404, std::nullopt));
}

} // namespace
} // namespace vexmoor
