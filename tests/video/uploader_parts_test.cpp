// The pure parts of following uploaders: the site's signature, the texts that
// name an uploader, and the replies about them.

#include "platform/http_client.h"
#include "video/uploader_id.h"
#include "video/uploader_reply.h"
#include "video/wbi_sign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;

// Each key is 32 characters, so the pair supplies exactly the 64 that WbiMixingKey needs.
constexpr char kImgKey[] = "7cd084941338484aae1ad9425b84077c";
constexpr char kSubKey[] = "4932caff0ff746eab6f01bf08b70ac45";

TEST(WbiSignTest, GivesTheSitesPublishedExample) {
  const std::string key = WbiMixingKey(kImgKey, kSubKey);
  EXPECT_EQ(key, "ea1db124af3c7062474693fa704f4ff8");
  const QueryParams params = {{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}};
  // The time is passed in, which keeps the result reproducible. It joins the parameters as wts and
  // is sorted with them, between foo and zab; w_rid is computed over that sorted query and is
  // therefore appended last, out of alphabetical order.
  EXPECT_EQ(WbiSignedQuery(params, key, 1702204169),
            "bar=514&foo=114&wts=1702204169&zab=1919810&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4");
}

TEST(WbiSignTest, KeysComeFromTheAddressesFileNames) {
  EXPECT_EQ(WbiKeyFromUrl("https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png"),
            kImgKey);
  // The query is ignored and the name ends at its first dot, so abc.def.png gives abc and not
  // abc.def.
  EXPECT_EQ(WbiKeyFromUrl("https://i0.hdslb.com/bfs/wbi/abc.def.png?x=1"), "abc");
  EXPECT_EQ(WbiKeyFromUrl(""), "");
  // Joined, these are only 9 characters. The empty result is how a caller learns that the keys are
  // unusable.
  EXPECT_EQ(WbiMixingKey("short", "keys"), "") << "fewer than 64 characters mix nothing";
}

TEST(WbiSignTest, TheCoveredQueryIsSortedEncodedAndCleaned) {
  struct Case {
    QueryParams params;
    std::string query;
  };
  // Text is encoded byte by byte as UTF-8 with upper-case hexadecimal, so 猫 becomes %E7%8C%AB, and
  // a space becomes %20, not a plus. The characters ! ' ( ) * are removed, not encoded, which
  // turns "it's (a) *star*!" into "its a star" before encoding. An empty value keeps its name and
  // equals sign.
  const Case cases[] = {
      {{{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
      {{{"keyword", "猫 咪"}}, "keyword=%E7%8C%AB%20%E5%92%AA"},
      {{{"q", "it's (a) *star*!"}}, "q=its%20a%20star"},
      {{{"q", "a+b&c=d/e~f_g.h-i"}}, "q=a%2Bb%26c%3Dd%2Fe~f_g.h-i"},
      {{{"n", ""}}, "n="},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(WbiCanonicalQuery(c.params), c.query);
  }
}

TEST(UploaderTextTest, NamesAnUploaderBySpaceAddressOrMid) {
  struct Case {
    const char *text;
    // Zero stands for text that names no uploader.
    std::uint64_t mid;
  };
  // The largest accepted MID is 9223372036854775807, the signed 64-bit maximum. One more is
  // refused although it would still fit the unsigned result type. Digits must also end cleanly:
  // 12abc and 12x give 0 instead of 12.
  const Case cases[] = {
      {"space.bilibili.com/3810021", 3810021},
      {"https://space.bilibili.com/3810021", 3810021},
      {"http://space.bilibili.com/3810021/video?tid=0&pn=2", 3810021},
      {"https://space.bilibili.com/3810021?spm_id_from=333.1007.0.0", 3810021},
      {"HTTPS://SPACE.BILIBILI.COM/3810021/dynamic", 3810021},
      {"https://m.bilibili.com/space/3810021", 3810021},
      {"m.bilibili.com/space/3810021?share_source=copy", 3810021},
      {"  看看这位UP主 https://space.bilibili.com/42 吧", 42},
      {"UID:3810021", 3810021},
      {"uid: 3810021 ", 3810021},
      {"mid:42", 42},
      {"MID : 42", 42},
      {"9223372036854775807", 0}, // a plain number is a video
      {"uid:9223372036854775807", 9223372036854775807ull},
      {"uid:9223372036854775808", 0},
      {"uid:12345678901234567890", 0},
      {"uid:", 0},
      {"uid:12x", 0},
      {"uid12", 0},
      {"space.bilibili.com/", 0},
      {"space.bilibili.com/abc", 0},
      {"space.bilibili.com/12abc", 0},
      {"notspace.bilibili.com/12", 0},
      {"https://www.bilibili.com/video/BV17x411w7KC", 0},
      {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseUploaderText(c.text), c.mid);
  }
}

HttpReply Reply(std::string body, long status = 200) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

TEST(UploaderReplyTest, ReadsTheSpaceListWithLongAids) {
  UploaderCheck check;
  // Starts true so that the later check proves ReadSpaceSearch clears it when the reply carries no
  // voucher.
  bool voucher = true;
  ReadSpaceSearch(
      Reply(R"({"code":0,"message":"0","data":{"list":{"vlist":[)"
            R"({"aid":114514000000012,"title":"新\u89c6频","author":"橘子","created":1700000100},)"
            R"({"aid":114514000000011,"title":"旧的","author":"橘子","created":1700000000}]},)"
            R"("page":{"pn":1,"ps":30,"count":2}}})"),
      check, &voucher);
  ASSERT_EQ(check.kind, UploaderCheck::Kind::kAnswered);
  EXPECT_FALSE(voucher);
  // The reply has no separate field for the uploader's name; it is found in the author of the
  // listed videos.
  EXPECT_EQ(check.name, "橘子");
  EXPECT_THAT(check.videos,
              ElementsAre(UploadedVideo{114514000000012ull, "新视频", "橘子", 1700000100},
                          UploadedVideo{114514000000011ull, "旧的", "橘子", 1700000000}));
}

TEST(UploaderReplyTest, TellsWhyASpaceGaveNothing) {
  struct Case {
    std::string body;
    long status;
    UploaderCheck::Kind kind;
    // Compared only for kFailed; in the kUnknown and kHidden rows the value is a filler.
    FailureKind failure;
    bool voucher;
  };
  using K = UploaderCheck::Kind;
  // Status 412 counts as a refusal even though its body is HTML, while a body that is not JSON
  // under status 200 is unreadable. Code 0 without a list is unreadable too, so it cannot pass for
  // an uploader with no videos.
  const Case cases[] = {
      {R"({"code":-404,"message":"啥都木有"})", 200, K::kUnknown, FailureKind::kNoReply, false},
      {R"({"code":53013,"message":"用户隐私设置未公开"})", 200, K::kHidden, FailureKind::kNoReply,
       false},
      {R"({"code":-352,"message":"风控校验失败","data":{"v_voucher":"v1"}})", 200, K::kFailed,
       FailureKind::kRefused, true},
      {"<html>banned</html>", 412, K::kFailed, FailureKind::kRefused, false},
      {"not json", 200, K::kFailed, FailureKind::kUnreadable, false},
      {R"({"code":0,"data":{}})", 200, K::kFailed, FailureKind::kUnreadable, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    UploaderCheck check;
    bool voucher = false;
    ReadSpaceSearch(Reply(c.body, c.status), check, &voucher);
    EXPECT_EQ(check.kind, c.kind);
    if (c.kind == K::kFailed) {
      EXPECT_EQ(check.failure.kind, c.failure);
    }
    EXPECT_EQ(voucher, c.voucher);
  }
}

TEST(UploaderReplyTest, ReadsKeysFollowersAndOwners) {
  // The code here is -101, so ParseNavKeys must not insist on code 0 as a sign of success.
  const auto keys = ParseNavKeys(
      R"({"code":-101,"message":"账号未登录","data":{"isLogin":false,"wbi_img":{)"
      R"("img_url":"https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",)"
      R"("sub_url":"https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"}}})");
  ASSERT_TRUE(keys) << "a visitor without a login gets the keys too";
  EXPECT_EQ(keys->img, kImgKey);
  EXPECT_EQ(keys->sub, kSubKey);
  // Both addresses are needed; with sub_url absent there is no result at all instead of half a
  // pair.
  EXPECT_FALSE(ParseNavKeys(R"({"code":0,"data":{"wbi_img":{"img_url":"x.png"}}})"));

  const auto counts = ParseRelationStat(R"({"code":0,"data":{"follower":128037,"following":42}})");
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->followers, 128037);
  EXPECT_EQ(counts->following, 42);
  // An error reply gives no counts, which keeps it distinct from an uploader with zero followers.
  EXPECT_FALSE(ParseRelationStat(R"({"code":-404,"message":"啥都木有"})"));

  const auto owner =
      ParseVideoOwner(R"({"code":0,"data":{"owner":{"mid":3810021,"name":"橘子"}}})");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->mid, 3810021u);
  EXPECT_EQ(owner->name, "橘子");
}

} // namespace
} // namespace vexmoor
