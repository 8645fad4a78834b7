#include "window/controls.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/web_http.h"
#include "sample_site/sample_site.h"
#include "support/site_fixture.h"
#include "watchlist/video_commands.h"
#include "video/web_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::Gbk;
using ::testing::HasSubstr;
using ::testing::Not;
using Kind = WebOutcome::Kind;

// Shaped like the interface's documented reply: the video's own fields among
// many others, and a collection, pages and staff with titles and stats of
// their own that must never be taken for the video's.
constexpr std::string_view kReply = R"({"code":0,"message":"0","ttl":1,"data":{
 "bvid":"BV17x411w7KC","aid":170001,"videos":1,"tid":75,"tname":"动物圈","copyright":1,
 "pic":"http:\/\/i0.hdslb.com\/bfs\/archive\/1.jpg",
 "title":"\u665a\u98ce\u91cc\u7684\u732b\u54aa \u0026 \"\u5408\u5531\u56e2\"",
 "pubdate":1337430660,"desc":"\u4e09\u53ea\u732b","state":0,"duration":213,
 "rights":{"bp":0,"elec":0,"download":1,"movie":0,"pay":0,"no_reprint":1},
 "owner":{"mid":3810021,"name":"橘子汽水君","face":"http:\/\/i0.hdslb.com\/face.jpg"},
 "stat":{"aid":170001,"view":12890,"danmaku":1024,"reply":233,"favorite":876,"coin":310,
  "share":12,"now_rank":0,"his_rank":0,"like":930,"dislike":0},
 "cid":1700017,"dimension":{"width":1920,"height":1080,"rotate":0},
 "pages":[{"cid":1700017,"page":1,"from":"vupload","part":"P1 其他标题","duration":213}],
 "ugc_season":{"id":4021,"title":"合集","sections":[{"id":5033,"title":"正片","episodes":[
  {"aid":1070001,"title":"另一支视频","arc":{"aid":1070001,"title":"另一支视频",
   "stat":{"view":999999,"danmaku":8888,"reply":777,"favorite":6666,"coin":5555}}}]}],
  "stat":{"view":1234567,"danmaku":1,"reply":2,"fav":3,"coin":4}},
 "staff":[{"mid":1,"title":"UP主","name":"另一位作者","stat":{"view":1}}],
 "honor_reply":{}}})";

std::string With(std::string_view from, std::string_view to) {
  std::string reply(kReply);
  const size_t at = reply.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    reply.replace(at, from.size(), to);
  return reply;
}

std::string Error(std::string_view code, std::string_view message) {
  return R"({"code":)" + std::string(code) + R"(,"message":")" + std::string(message) +
         R"(","ttl":1})";
}

TEST(WebReplyTest, TheVideosOwnFieldsFillTheCells) {
  const WebOutcome outcome = ParseWebReply(kReply);
  ASSERT_EQ(outcome.kind, Kind::kFilled) << outcome.why;
  EXPECT_EQ(outcome.video.aid, "170001");
  EXPECT_THAT(outcome.video.cells, ElementsAre(Gbk("晚风里的猫咪 & \"合唱团\""), "12890", "1024",
                                               "233", "876", "310", Gbk("橘子汽水君")));
}

TEST(WebReplyTest, TextsAndFigures) {
  struct Case {
    std::string reply;
    int cell; // 0 title, 1 plays ... 6 uploader
    std::string expected;
  };
  const Case cases[] = {
      {With(R"("view":12890)", R"("view":"--")"), 1, "--"},
      {With(R"("coin":310)", R"("coin":"1.2万")"), 5, Gbk("1.2万")},
      {With(R"("view":12890)", R"("view":0)"), 1, "0"},
      {With(R"("view":12890)", R"("view":18446744073709551615)"), 1, "18446744073709551615"},
      {With(R"("view":12890)", R"("view":-1)"), 1, "-1"},
      {With(R"("name":"橘子汽水君")", R"("name":"\ud83d\ude00x")"), 6, "?x"},
      {With(R"("name":"橘子汽水君")", R"("name":"😀😀")"), 6, "??"},
      {With(R"("name":"橘子汽水君")", R"("name":"한국")"), 6, "??"},
      {With(R"("name":"橘子汽水君")", R"("name":"a\u0000b")"), 6, "a"},
      {With(R"("name":"橘子汽水君")", R"("name":"a\/b\\c\nd")"), 6, "a/b\\c\nd"},
      {With(R"("name":"橘子汽水君")", R"("name":"")"), 6, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    const WebOutcome outcome = ParseWebReply(c.reply);
    ASSERT_EQ(outcome.kind, Kind::kFilled) << outcome.why;
    EXPECT_EQ(outcome.video.cells[c.cell], c.expected);
  }
}

TEST(WebReplyTest, CodesAndBrokenReplies) {
  struct Case {
    std::string reply;
    Kind kind;
    std::string why = {}; // part of the reason, UTF-8
  };
  const Case cases[] = {
      {Error("-404", "啥都木有"), Kind::kUnknown},
      {Error("62002", "稿件不可见"), Kind::kUnknown},
      {Error("62004", "稿件审核中"), Kind::kUnknown},
      {Error("62012", "仅UP主自己可见"), Kind::kUnknown},
      {Error("-352", "风控校验失败"), Kind::kFailed, "代码 -352：风控校验失败"},
      {Error("-403", "访问权限不足"), Kind::kFailed, "代码 -403：访问权限不足"},
      {Error("-412", "请求被拦截"), Kind::kFailed, "代码 -412：请求被拦截"},
      {Error("-400", "请求错误"), Kind::kFailed, "代码 -400"},
      {Error("1", ""), Kind::kFailed, "代码 1"},
      {With(R"("code":0,)", R"("code":-404,)"), Kind::kUnknown},
      {With(R"("code":0,)", R"("code":"0",)"), Kind::kFailed, "无法识别"},
      {With(R"("code":0,)", R"("code":0.5,)"), Kind::kFailed, "无法识别"},
      {With(R"("code":0,)", ""), Kind::kFailed, "无法识别"},
      {With(R"("view":12890,)", ""), Kind::kFailed, "无法识别"},
      {With(R"("view":12890)", R"("view":12.5)"), Kind::kFailed, "无法识别"},
      {With(R"("view":12890)", R"("view":null)"), Kind::kFailed, "无法识别"},
      {With(R"("name":"橘子汽水君")", R"("name":42)"), Kind::kFailed, "无法识别"},
      {With(R"("title":)", R"("old_title":)"), Kind::kFailed, "无法识别"},
      {With(R"("aid":170001,"videos")", R"("videos")"), Kind::kFailed, "无法识别"},
      {With(R"("stat":{"aid":170001,)", R"("stats":{"aid":170001,)"), Kind::kFailed, "无法识别"},
      {R"({"code":0,"message":"0","data":null})", Kind::kFailed, "无法识别"},
      {R"({"code":0,"message":"0","data":[]})", Kind::kFailed, "无法识别"},
      {std::string(kReply.substr(0, kReply.size() / 2)), Kind::kFailed, "无法识别"},
      {"<html><body>502 Bad Gateway</body></html>", Kind::kFailed, "无法识别"},
      {"", Kind::kFailed, "无法识别"},
      {"[1,2]", Kind::kFailed, "无法识别"},
      {"{\"code\":0,\"data\":{\"title\":\"\xFF\"}}", Kind::kFailed, "无法识别"},
      {std::string(100000, '['), Kind::kFailed, "无法识别"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 60));
    const WebOutcome outcome = ParseWebReply(c.reply);
    EXPECT_EQ(outcome.kind, c.kind);
    if (!c.why.empty()) {
      EXPECT_THAT(Cp936ToUtf8(outcome.why), HasSubstr(c.why));
    }
  }
}

// The sample site's replies read back as the figures of its data file.
TEST(WebReplyTest, SampleSiteRepliesReadBack) {
  const auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
  ASSERT_TRUE(videos && !videos->empty());
  for (const site::SampleVideo &video : *videos) {
    SCOPED_TRACE(video.id);
    const WebOutcome outcome = ParseWebReply(site::SampleSite::ViewJson(video, 2));
    ASSERT_EQ(outcome.kind, Kind::kFilled) << outcome.why;
    EXPECT_EQ(outcome.video.aid, video.id);
    EXPECT_EQ(outcome.video.cells[0], Utf8ToCp936(video.title));
    EXPECT_EQ(outcome.video.cells[1],
              video.id == "170007" ? "--" : std::to_string(video.play + 2 * 17));
    EXPECT_EQ(outcome.video.cells[5], std::to_string(video.coins + 2));
    EXPECT_EQ(outcome.video.cells[6], Utf8ToCp936(video.author));
  }
}

// The commands against the loopback site, through the JSON interface.
class WebQueryTest : public testing::TableFixture {
protected:
  void SetUp() override {
    TableFixture::SetUp();
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    setenv("VEXMOOR_SHORT_LINK_BASE", m_site.Url("").c_str(), 1);
    ReloadSettings();
    MakeParts();
  }
  void TearDown() override {
    unsetenv("VEXMOOR_WEB_API");
    unsetenv("VEXMOOR_SHORT_LINK_BASE");
    TableFixture::TearDown();
  }
  void ServeSampleSite() {
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    auto sample = std::make_shared<site::SampleSite>(std::move(*videos));
    m_site.SetHandler([sample](const site::Request &request) { return sample->Answer(request); });
  }
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const site::Request &request : m_site.Requests())
      targets.push_back(request.target);
    return targets;
  }
};

TEST_F(WebQueryTest, RequestOnTheWire) {
  ServeSampleSite();
  const WebOutcome outcome =
      QueryVideoWeb("https://b23.tv/" + site::SampleSite::ShortCode("170002"));
  ASSERT_EQ(outcome.kind, Kind::kFilled) << Cp936ToUtf8(outcome.why);
  EXPECT_EQ(outcome.video.aid, "170002");
  const std::vector<site::Request> requests = m_site.Requests();
  ASSERT_EQ(requests.size(), 2u) << "one GET of the short address, one of the interface";
  EXPECT_EQ(requests[0].requestLine, "GET /" + site::SampleSite::ShortCode("170002") + " HTTP/1.1");
  EXPECT_EQ(requests[1].requestLine, "GET /x/web-interface/view?aid=170002 HTTP/1.1");
  for (const site::Request &request : requests) {
    EXPECT_EQ(request.Header("Referer"), "https://www.bilibili.com/");
    EXPECT_THAT(request.Header("User-Agent"), HasSubstr("Mozilla/5.0"));
    EXPECT_THAT(request.Header("Accept-Encoding"), HasSubstr("gzip"));
  }
}

TEST_F(WebQueryTest, ShortAddresses) {
  struct Case {
    const char *name;
    Reply reply;
    Kind kind;
  };
  const Case cases[] = {
      {"to a BV address",
       Reply::Redirect("HTTP/1.1 302 Found", "https://www.bilibili.com/video/BV17x411w7KC?p=1"),
       Kind::kFilled},
      {"to a mobile av address",
       Reply::Redirect("HTTP/1.1 301 Moved", "https://m.bilibili.com/video/av170001"),
       Kind::kFilled},
      {"to another site", Reply::Redirect("HTTP/1.1 302 Found", "https://evil.example/video/av1"),
       Kind::kUnknown},
      {"to another short address", Reply::Redirect("HTTP/1.1 302 Found", "https://b23.tv/abc"),
       Kind::kUnknown},
      {"no such code", Reply::Status("HTTP/1.1 404 Not Found", "none"), Kind::kUnknown},
      {"site trouble", Reply::Status("HTTP/1.1 503 Service Unavailable", "busy"), Kind::kFailed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_site.ClearRequests();
    const Reply hop = c.reply;
    m_site.SetHandler([hop](const site::Request &request) {
      if (request.path == "/x/web-interface/view")
        return Reply::Xml(std::string(kReply));
      return hop;
    });
    const WebOutcome outcome = QueryVideoWeb("b23.tv/abc");
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(m_site.RequestCount(), c.kind == Kind::kFilled ? 2u : 1u);
  }
  m_site.Stop();
  EXPECT_EQ(QueryVideoWeb("b23.tv/abc").kind, Kind::kFailed);
}

TEST_F(WebQueryTest, TextWithoutAVideoAsksNothing) {
  ServeSampleSite();
  for (const char *text :
       {"", "hello", "BV17x411w7K0", "https://www.youtube.com/watch?v=1", "av0"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(QueryVideoWeb(text).kind, Kind::kUnknown);
  }
  EXPECT_EQ(m_site.RequestCount(), 0u);
}

TEST_F(WebQueryTest, RefreshFillsMarksAndGreys) {
  ServeSampleSite();
  AddRows({"170001", "BV17x411w7Kk", "62004", "412", "170007"});
  VideoTable.SetCellText(4, 1, "old title");
  VideoTable.SetCellText(4, 3, "41");
  RefreshAllVideos(Parts());
  EXPECT_THAT(AvColumn(), ElementsAre("170001", "170002", Gbk("无效AV号"), "412", "170007"))
      << "a BV id saved by hand becomes its AV number";
  EXPECT_THAT(Targets(),
              ElementsAre("/x/web-interface/view?aid=170001", "/x/web-interface/view?aid=170002",
                          "/x/web-interface/view?aid=62004", "/x/web-interface/view?aid=412",
                          "/x/web-interface/view?aid=170007"));
  EXPECT_EQ(VideoTable.GetCellText(1, 1), Gbk("晚风里的猫咪合唱团"));
  EXPECT_EQ(VideoTable.GetCellText(2, 8), Gbk("厨房里的阿杰"));
  EXPECT_EQ(VideoTable.GetCellText(5, 3), "--");
  // A refused query keeps the cells and greys the row, saying since when and why.
  EXPECT_EQ(VideoTable.GetCellText(4, 1), "old title");
  EXPECT_EQ(VideoTable.GetCellText(4, 3), "41");
  for (int row : {1, 2, 3, 5})
    EXPECT_FALSE(VideoTable.IsRowDimmed(row)) << row;
  ASSERT_TRUE(VideoTable.IsRowDimmed(4));
  const std::string tip = Cp936ToUtf8(VideoTable.CellToolTip(4, 3));
  EXPECT_THAT(tip, HasSubstr("起未能刷新"));
  EXPECT_THAT(tip, HasSubstr("代码 -412：请求被拦截"));
  EXPECT_THAT(tip,
              ::testing::ContainsRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]"));
}

TEST_F(WebQueryTest, FailuresKeepTheCellsAndSayWhy) {
  m_site.SetDefault(Reply::Status("HTTP/1.1 502 Bad Gateway", "<html>502</html>"));
  AddRows({"170001"});
  VideoTable.SetCellText(1, 3, "7");
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 1)), HasSubstr("无法识别（HTTP 502）"));
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "7");
  m_site.Stop();
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 1)), HasSubstr("网站没有回复"));
}

TEST_F(WebQueryTest, GoodRefreshAfterAFailureClearsTheGrey) {
  auto down = std::make_shared<std::atomic<bool>>(true);
  m_site.SetHandler([down](const site::Request &) {
    return *down ? Reply::Xml(Error("-352", "风控校验失败")) : Reply::Xml(std::string(kReply));
  });
  AddRows({"170001"});
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  *down = false;
  RefreshAllVideos(Parts());
  EXPECT_FALSE(VideoTable.IsRowDimmed(1));
  // No reason left: only the title's own tooltip (whole title and uploader).
  EXPECT_EQ(VideoTable.CellToolTip(1, 1), VideoTable.GetCellNote(1, 1).toolTip);
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "12890");
}

// The XML interface greys its rows by the same rule.
TEST_F(WebQueryTest, XmlRefreshGreysToo) {
  setenv("VEXMOOR_INTERFACE", "xml", 1);
  ReloadSettings();
  MakeParts();
  auto mode = std::make_shared<std::atomic<int>>(0);
  m_site.SetHandler([mode](const site::Request &) {
    if (*mode == 0)
      return Reply::Xml("<info><code>-3</code><error>invalid appkey</error></info>");
    return Reply::Xml(testing::VideoRecord{}.Xml());
  });
  AddRows({"170001"});
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 2)), HasSubstr("代码 -3：invalid appkey"));
  EXPECT_THAT(Targets(), ElementsAre(HasSubstr("/view?type=xml&appkey=")));
  *mode = 1;
  RefreshAllVideos(Parts());
  EXPECT_FALSE(VideoTable.IsRowDimmed(1));
  m_site.Stop();
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 2)), HasSubstr("网站没有回复"));
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "100") << "the cells stay as they were";
}

} // namespace
} // namespace vexmoor
