#include "video/batch_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmoor {
namespace {

using Kind = BatchOutcome::Kind;

// An entry as the site writes it, with the fields the round passes over.
std::string Entry(std::uint64_t aid, const std::string &extra = "") {
  const std::string id = std::to_string(aid);
  return R"({"id":)" + id + R"(,"type":2,"title":"标题)" + id +
         R"(","cover":"http://i0.hdslb.com/bfs/archive/)" + id +
         R"(.jpg","intro":"第一行\n第二行","page":1,"duration":213,)"
         R"("upper":{"mid":7,"name":"UP","face":"","followed":false},"attr":0,)"
         R"("cnt_info":{"collect":104,"play":101,"danmaku":102,"vt":0,"reply":103,)"
         R"("view_text_1":"1.3万","coin":105,"thumb_up":106,"share":107},)"
         R"("pubtime":1700000000,"season":null,"ogv":{"a":[1,2.5,-0,1e3,true,null]})" +
         extra + "}";
}

HttpReply Body(std::string body) {
  HttpReply reply;
  reply.status = 200;
  reply.body = std::move(body);
  return reply;
}

std::string Reply(const std::string &entries) {
  return R"({"code":0,"message":"0","ttl":1,"data":[)" + entries + "]}";
}

// A fault anywhere makes the whole reply unreadable, also in a value the
// round never uses; the same reply without it reads.
TEST(BatchReplyTest, AFaultAnywhereMakesTheReplyUnreadable) {
  const std::vector<std::uint64_t> asked{1};
  ASSERT_EQ(ParseBatchReply(Body(Reply(Entry(1))), asked).kind, Kind::kAnswered);
  const std::string nested(1022, '[');
  const std::string closed(1022, ']');
  const std::pair<const char *, std::string> broken[] = {
      {"bad escape", Reply(Entry(1, R"(,"link":"a\qb")"))},
      {"lone surrogate", Reply(Entry(1, R"(,"link":"\ud800")"))},
      {"bad escape in a key", Reply(Entry(1, R"(,"li\xnk":1)"))},
      {"leading zero", Reply(Entry(1, R"(,"ctime":0170)"))},
      {"number too large", Reply(Entry(1, R"(,"ctime":18446744073709551616)"))},
      {"infinite number", Reply(Entry(1, R"(,"ctime":1e400)"))},
      {"bare minus", Reply(Entry(1, R"(,"ctime":-)"))},
      {"cut literal", Reply(Entry(1, R"(,"followed":tru)"))},
      {"literal run on", Reply(Entry(1, R"(,"season2":nullx)"))},
      {"raw control character", Reply(Entry(1, ",\"link\":\"a\tb\""))},
      {"bad UTF-8", Reply(Entry(1, ",\"link\":\"\xff\""))},
      {"trailing comma", Reply(Entry(1, R"(,"a":[1,])"))},
      {"missing comma", Reply(Entry(1, R"(,"a":[1 2])"))},
      {"colon after a value", Reply(Entry(1, R"(,"a":"x":1)"))},
      {"mismatched bracket", Reply(Entry(1, R"(,"a":[1})"))},
      {"too deep", Reply(Entry(1, ",\"a\":" + nested + closed))},
      {"text after the object", Reply(Entry(1)) + " {}"},
      {"cut short", Reply(Entry(1)).substr(0, 200)},
  };
  for (const auto &[name, body] : broken) {
    SCOPED_TRACE(name);
    const BatchOutcome outcome = ParseBatchReply(Body(body), asked);
    EXPECT_EQ(outcome.kind, Kind::kAskEach);
    EXPECT_EQ(outcome.failure.kind, FailureKind::kUnreadable);
    EXPECT_TRUE(outcome.entries.empty());
  }
  // Just within the depth the parsers take: the root, the data, the entry and 1 021 more.
  const std::string deep = ",\"a\":" + std::string(1021, '[') + std::string(1021, ']');
  EXPECT_EQ(ParseBatchReply(Body(Reply(Entry(1, deep))), asked).kind, Kind::kAnswered);
}

// Keys count by their text, escaped or not; the first of a name counts;
// texts are cut at a zero character.
TEST(BatchReplyTest, KeysAreReadUnescapedAndTheFirstOfANameCounts) {
  const std::string entry =
      R"({"\u0069d":5,"type":2,"t\u0069tle":"a\u0000b","title":"second","attr":0,)"
      R"("upper":{"name":"\u6587","name":"second"},"cnt_info":{"play":1,"play":2,)"
      R"("danmaku":"--","reply":"12","collect":0,"coin":1000000000000000,"share":"x"},)"
      R"("pubtime":-5,"id":6})";
  const std::vector<std::uint64_t> asked{5, 6};
  const BatchOutcome outcome =
      ParseBatchReply(Body(R"({"code":0,"code":1,"data":[)" + entry + "]}"), asked);
  ASSERT_EQ(outcome.kind, Kind::kAnswered);
  ASSERT_EQ(outcome.entries.size(), 2u);
  ASSERT_TRUE(outcome.entries[0].hasFigures);
  const VideoFigures &video = outcome.entries[0].video;
  EXPECT_EQ(video.title, "a");
  EXPECT_EQ(video.uploader, "文");
  EXPECT_EQ(video.figures[0].value, 1);
  EXPECT_EQ(video.figures[1], (Figure{std::nullopt, "--"}));
  EXPECT_EQ(video.figures[2], (Figure{std::nullopt, "12"}));
  EXPECT_EQ(video.figures[4].value, 1000000000000000);
  EXPECT_EQ(video.figures[5], Figure{}) << "no likes given";
  EXPECT_EQ(video.figures[6], (Figure{std::nullopt, "x"}));
  EXPECT_EQ(video.published, 0) << "a time before 1970 is none";
  EXPECT_FALSE(outcome.entries[1].hasFigures) << "a later id does not count";
}

// Asked twice, a video gets the figures of its first entry both times; a
// later entry of the same number, or one of another type, does not count.
TEST(BatchReplyTest, TheFirstVideoOfANumberGivesItsFigures) {
  std::string other = Entry(3);
  other.replace(other.find("\"type\":2"), 8, "\"type\":12");
  std::string marked = Entry(4);
  marked.replace(marked.find("\"attr\":0"), 8, "\"attr\":1");
  const std::vector<std::uint64_t> asked{3, 4, 3};
  const BatchOutcome outcome =
      ParseBatchReply(Body(Reply(other + "," + Entry(3) + "," + marked + "," + Entry(4))), asked);
  ASSERT_EQ(outcome.kind, Kind::kAnswered);
  ASSERT_EQ(outcome.entries.size(), 3u);
  EXPECT_TRUE(outcome.entries[0].hasFigures);
  EXPECT_FALSE(outcome.entries[1].hasFigures) << "its first entry is marked";
  EXPECT_TRUE(outcome.entries[2].hasFigures);
  EXPECT_EQ(outcome.entries[2].video.title, "标题3");
}

// A reply far larger than a batch's is read the same, by a parser of its own.
TEST(BatchReplyTest, AVeryLargeReplyIsReadTheSame) {
  const std::vector<std::uint64_t> asked{1, 2};
  const std::string padding = R"(,"intro2":")" + std::string(2u << 20, 'x') + "\"";
  const BatchOutcome large =
      ParseBatchReply(Body(Reply(Entry(1, padding) + "," + Entry(2))), asked);
  ASSERT_EQ(large.kind, Kind::kAnswered);
  EXPECT_TRUE(large.entries[0].hasFigures);
  EXPECT_TRUE(large.entries[1].hasFigures);
  const BatchOutcome refused = ParseBatchReply(
      Body(R"({"code":-352,"message":"风控校验失败","pad":")" + std::string(2u << 20, 'y') + "\"}"),
      asked);
  EXPECT_EQ(refused.kind, Kind::kRefused);
  EXPECT_EQ(refused.failure.message, "风控校验失败");
}

} // namespace
} // namespace vexmoor
