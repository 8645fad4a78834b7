#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "support/test_certificates.h"
#include "video/make_video_source.h"
#include "video/web_source.h"
#include "video/xml_source.h"
#include "web_replies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::Error;
using ::testing::HasSubstr;
using testing::kReply;
using testing::With;
using Kind = QueryOutcome::Kind;

// A figure as one text: its number, or what the site shows instead.
std::string Text(const Figure &figure) {
  return figure.value ? std::to_string(*figure.value) : "shown:" + figure.shown;
}

std::vector<std::string> Texts(const VideoFigures &video) {
  std::vector<std::string> texts;
  for (const Figure &figure : video.figures)
    texts.push_back(Text(figure));
  return texts;
}

TEST(WebReplyTest, TheVideosOwnFieldsMakeTheFigures) {
  const QueryOutcome outcome = ParseWebReply(kReply);
  ASSERT_EQ(outcome.kind, Kind::kFigures) << outcome.failure.message;
  EXPECT_EQ(outcome.video.aid, 170001u);
  EXPECT_EQ(outcome.video.title, "晚风里的猫咪 & \"合唱团\"");
  EXPECT_EQ(outcome.video.uploader, "橘子汽水君");
  EXPECT_THAT(Texts(outcome.video), ElementsAre("12890", "1024", "233", "876", "310", "930", "12"));
}

TEST(WebReplyTest, TextsAndFigures) {
  const std::string kUnreadable = "(unreadable)";
  struct Case {
    std::string reply;
    int what; // 0 title, 1 plays ... 5 coins, 6 uploader
    std::string expected;
  };
  const Case cases[] = {
      {With(R"("view":12890)", R"("view":"--")"), 1, "shown:--"},
      {With(R"("coin":310)", R"("coin":"1.2万")"), 5, "shown:1.2万"},
      {With(R"("view":12890)", R"("view":0)"), 1, "0"},
      {With(R"("view":12890)", R"("view":1000000000000000)"), 1, "1000000000000000"},
      {With(R"("view":12890)", R"("view":"12")"), 1, "12"},
      // Below 0 or above 10^15, as a number or as text: unreadable.
      {With(R"("view":12890)", R"("view":18446744073709551615)"), 1, kUnreadable},
      {With(R"("view":12890)", R"("view":9223372036854775807)"), 1, kUnreadable},
      {With(R"("view":12890)", R"("view":1000000000000001)"), 1, kUnreadable},
      {With(R"("view":12890)", R"("view":-1)"), 1, kUnreadable},
      {With(R"("coin":310)", R"("coin":"-9223372036854775808")"), 5, kUnreadable},
      {With(R"("name":"橘子汽水君")", R"("name":"\ud83d\ude00x")"), 6, "😀x"},
      {With(R"("name":"橘子汽水君")", R"("name":"测试😀한국어♡𠀀")"), 6, "测试😀한국어♡𠀀"},
      {With(R"("name":"橘子汽水君")", R"("name":"a\u0000b")"), 6, "a"},
      {With(R"("name":"橘子汽水君")", R"("name":"a\/b\\c\nd")"), 6, "a/b\\c\nd"},
      {With(R"("name":"橘子汽水君")", R"("name":"")"), 6, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    const QueryOutcome outcome = ParseWebReply(c.reply);
    if (c.expected == kUnreadable) {
      ASSERT_EQ(outcome.kind, Kind::kFailed);
      EXPECT_EQ(outcome.failure.kind, FailureKind::kUnreadable);
      continue;
    }
    ASSERT_EQ(outcome.kind, Kind::kFigures);
    const VideoFigures &video = outcome.video;
    const std::string got = c.what == 0 ? video.title
                            : c.what == 6
                                ? video.uploader
                                : Text(video.figures[static_cast<std::size_t>(c.what - 1)]);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(WebReplyTest, CodesStatusesAndBrokenReplies) {
  struct Case {
    std::string reply;
    long status;
    Kind kind;
    FailureKind failure; // when kFailed
    std::int64_t code;   // the outcome's code (kUnknown) or the failure's
    std::string message = {};
  };
  constexpr FailureKind kNone = FailureKind::kNoReply; // unused for kUnknown
  const std::string html412 = "<html><body>412 Precondition Failed</body></html>";
  const Case cases[] = {
      {Error("-404", "啥都木有"), 200, Kind::kUnknown, kNone, -404, "啥都木有"},
      {Error("62002", "稿件不可见"), 200, Kind::kUnknown, kNone, 62002, "稿件不可见"},
      {Error("62004", "稿件审核中"), 200, Kind::kUnknown, kNone, 62004, "稿件审核中"},
      {Error("62012", "仅UP主自己可见"), 200, Kind::kUnknown, kNone, 62012, "仅UP主自己可见"},
      {Error("-403", "访问权限不足"), 200, Kind::kUnknown, kNone, -403, "访问权限不足"},
      {Error("-352", "风控校验失败"), 200, Kind::kFailed, FailureKind::kRefused, -352,
       "风控校验失败"},
      {Error("-412", "请求被拦截"), 200, Kind::kFailed, FailureKind::kRefused, -412, "请求被拦截"},
      {Error("-799", "请求过于频繁"), 200, Kind::kFailed, FailureKind::kRefused, -799},
      {Error("-509", "请求过于频繁"), 200, Kind::kFailed, FailureKind::kRefused, -509},
      {html412, 412, Kind::kFailed, FailureKind::kRefused, 0},
      {std::string(kReply), 429, Kind::kFailed, FailureKind::kRefused, 0},
      {Error("-400", "请求错误"), 200, Kind::kFailed, FailureKind::kSiteError, -400, "请求错误"},
      {Error("1", ""), 200, Kind::kFailed, FailureKind::kSiteError, 1},
      {With(R"("code":0,)", R"("code":-404,)"), 200, Kind::kUnknown, kNone, -404},
      {With(R"("code":0,)", R"("code":"0",)"), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("code":0,)", R"("code":0.5,)"), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("code":0,)", ""), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("view":12890,)", ""), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("view":12890)", R"("view":12.5)"), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("view":12890)", R"("view":null)"), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("name":"橘子汽水君")", R"("name":42)"), 200, Kind::kFailed, FailureKind::kUnreadable,
       0},
      {With(R"("title":)", R"("old_title":)"), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {With(R"("aid":170001,"videos")", R"("videos")"), 200, Kind::kFailed,
       FailureKind::kUnreadable, 0},
      {With(R"("stat":{"aid":170001,)", R"("stats":{"aid":170001,)"), 200, Kind::kFailed,
       FailureKind::kUnreadable, 0},
      {R"({"code":0,"message":"0","data":null})", 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {R"({"code":0,"message":"0","data":[]})", 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {std::string(kReply.substr(0, kReply.size() / 2)), 200, Kind::kFailed,
       FailureKind::kUnreadable, 0},
      {"<html><body>502 Bad Gateway</body></html>", 502, Kind::kFailed, FailureKind::kUnreadable,
       0},
      {"", 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {"[1,2]", 200, Kind::kFailed, FailureKind::kUnreadable, 0},
      {"{\"code\":0,\"data\":{\"title\":\"\xFF\"}}", 200, Kind::kFailed, FailureKind::kUnreadable,
       0},
      {std::string(100000, '['), 200, Kind::kFailed, FailureKind::kUnreadable, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 60) + " HTTP " + std::to_string(c.status));
    const QueryOutcome outcome = ParseWebReply(c.reply, c.status);
    ASSERT_EQ(outcome.kind, c.kind);
    if (c.kind == Kind::kUnknown) {
      EXPECT_EQ(outcome.code, c.code);
      if (!c.message.empty()) {
        EXPECT_EQ(outcome.message, c.message);
      }
    } else {
      EXPECT_EQ(outcome.failure.kind, c.failure);
      EXPECT_EQ(outcome.failure.code, c.code);
      EXPECT_EQ(outcome.failure.httpStatus, c.status);
      if (!c.message.empty()) {
        EXPECT_EQ(outcome.failure.message, c.message);
      }
    }
  }
}

// The sample site's replies read back as the figures of its data file.
TEST(WebReplyTest, SampleSiteRepliesReadBack) {
  const auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
  ASSERT_TRUE(videos && !videos->empty());
  for (const site::SampleVideo &video : *videos) {
    SCOPED_TRACE(video.id);
    const QueryOutcome outcome = ParseWebReply(site::SampleSite::ViewJson(video, 2));
    ASSERT_EQ(outcome.kind, Kind::kFigures);
    EXPECT_EQ(std::to_string(outcome.video.aid), video.id);
    EXPECT_EQ(outcome.video.title, video.title);
    EXPECT_EQ(Text(outcome.video.figures[0]),
              video.id == "170007" ? "shown:--" : std::to_string(video.play + 2 * 17));
    EXPECT_EQ(Text(outcome.video.figures[4]), std::to_string(video.coins + 2));
    EXPECT_EQ(outcome.video.uploader, video.author);
  }
}

// WebViewSource against a loopback site.
class WebSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "CURL_CA_BUNDLE",
                             "SSL_CERT_FILE", "SSL_CERT_DIR"})
      unsetenv(name);
    m_settings = SiteSettings::Defaults();
    m_settings.webApi = m_site.Url("");
    m_settings.shortLinkBase = m_site.Url("");
    m_settings.requestGap = std::chrono::milliseconds(1);
  }
  // The requests after the run's first, which asks the device ids.
  std::vector<site::Request> QueryRequests() const {
    std::vector<site::Request> requests = m_site.Requests();
    std::erase_if(requests,
                  [](const site::Request &request) { return request.path == site::kDeviceIdPath; });
    return requests;
  }
  void ServeSampleSite() {
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    auto sample = std::make_shared<site::SampleSite>(std::move(*videos));
    m_site.SetHandler([sample](const site::Request &request) { return sample->Answer(request); });
  }
  site::SiteServer m_site;
  SiteSettings m_settings;
};

TEST_F(WebSourceTest, RequestOnTheWire) {
  ServeSampleSite();
  WebViewSource source(m_settings);
  const QueryOutcome outcome =
      source.Query("https://b23.tv/" + site::SampleSite::ShortCode("170002"));
  ASSERT_EQ(outcome.kind, Kind::kFigures) << outcome.failure.message;
  EXPECT_EQ(outcome.video.aid, 170002u);
  ASSERT_EQ(m_site.Requests().front().path, site::kDeviceIdPath);
  const std::vector<site::Request> requests = QueryRequests();
  ASSERT_EQ(requests.size(), 2u) << "one GET of the short address, one of the interface";
  EXPECT_EQ(requests[0].requestLine, "GET /" + site::SampleSite::ShortCode("170002") + " HTTP/1.1");
  EXPECT_EQ(requests[1].requestLine, "GET /x/web-interface/view?aid=170002 HTTP/1.1");
  for (const site::Request &request : requests) {
    EXPECT_EQ(request.Header("Referer"), "https://www.bilibili.com/");
    EXPECT_THAT(request.Header("User-Agent"), HasSubstr("Mozilla/5.0"));
    EXPECT_THAT(request.Header("Accept"), HasSubstr("application/json"));
    EXPECT_THAT(request.Header("Accept-Encoding"), HasSubstr("gzip"));
  }
}

TEST_F(WebSourceTest, ShortAddresses) {
  struct Case {
    const char *name;
    Reply reply;
    Kind kind;
    FailureKind failure = FailureKind::kNoReply;
  };
  const Case cases[] = {
      {"to a BV address",
       Reply::Redirect("HTTP/1.1 302 Found", "https://www.bilibili.com/video/BV17x411w7KC?p=1"),
       Kind::kFigures},
      {"to a mobile av address",
       Reply::Redirect("HTTP/1.1 301 Moved", "https://m.bilibili.com/video/av170001"),
       Kind::kFigures},
      {"to another site", Reply::Redirect("HTTP/1.1 302 Found", "https://evil.example/video/av1"),
       Kind::kUnknown},
      {"to another short address", Reply::Redirect("HTTP/1.1 302 Found", "https://b23.tv/abc"),
       Kind::kUnknown},
      {"no such code", Reply::Status("HTTP/1.1 404 Not Found", "none"), Kind::kUnknown},
      {"site trouble", Reply::Status("HTTP/1.1 503 Service Unavailable", "busy"), Kind::kFailed,
       FailureKind::kUnreadable},
      {"refused", Reply::Status("HTTP/1.1 412 Precondition Failed", "no"), Kind::kFailed,
       FailureKind::kRefused},
  };
  WebViewSource source(m_settings);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_site.ClearRequests();
    const Reply hop = c.reply;
    m_site.SetHandler([hop](const site::Request &request) {
      if (request.path == "/x/web-interface/view")
        return Reply::Xml(std::string(kReply));
      return hop;
    });
    const QueryOutcome outcome = source.Query("b23.tv/abc");
    EXPECT_EQ(outcome.kind, c.kind);
    if (c.kind == Kind::kUnknown) {
      EXPECT_EQ(outcome.code, -404);
    }
    if (c.kind == Kind::kFailed) {
      EXPECT_EQ(outcome.failure.kind, c.failure);
    }
    EXPECT_EQ(QueryRequests().size(), c.kind == Kind::kFigures ? 2u : 1u);
  }
  m_site.Stop();
  const QueryOutcome down = source.Query("b23.tv/abc");
  EXPECT_EQ(down.kind, Kind::kFailed);
  EXPECT_EQ(down.failure.kind, FailureKind::kNoReply);
}

TEST_F(WebSourceTest, TextWithoutAVideoAsksNothing) {
  ServeSampleSite();
  WebViewSource source(m_settings);
  for (const char *text :
       {"", "hello", "BV17x411w7K0", "https://www.youtube.com/watch?v=1", "av0"}) {
    SCOPED_TRACE(text);
    const QueryOutcome outcome = source.Query(text);
    EXPECT_EQ(outcome.kind, Kind::kUnknown);
    EXPECT_EQ(outcome.code, -404);
  }
  EXPECT_EQ(m_site.RequestCount(), 0u);
}

TEST_F(WebSourceTest, HttpRefusalWhateverTheBodyAndTransportFailures) {
  m_site.SetHandler([](const site::Request &request) {
    if (request.QueryValue("aid") == "1")
      return Reply::Status("HTTP/1.1 412 Precondition Failed", "<html>banned</html>");
    if (request.QueryValue("aid") == "2") {
      Reply endless = Reply::Xml(R"({"code":0,"data":{"title":")");
      endless.repeatBodyBytes = 1u << 30;
      endless.contentLength = false;
      return endless;
    }
    return Reply::Status("HTTP/1.1 429 Too Many Requests", std::string(kReply));
  });
  WebViewSource source(m_settings);
  const QueryOutcome refused = source.Query("1");
  ASSERT_EQ(refused.kind, Kind::kFailed);
  EXPECT_EQ(refused.failure.kind, FailureKind::kRefused);
  EXPECT_EQ(refused.failure.httpStatus, 412);
  EXPECT_EQ(source.Query("3").failure.kind, FailureKind::kRefused);
  EXPECT_EQ(source.Query("2").failure.kind, FailureKind::kTooLarge);

  const auto &certificates = testing::TestCertificates::Get();
  ASSERT_TRUE(certificates.ok()) << certificates.Log();
  site::SiteServer tls;
  tls.EnableTls(certificates.File("other.pem"), certificates.File("other.key"));
  setenv("CURL_CA_BUNDLE", certificates.File("ca.pem").c_str(), 1);
  SiteSettings settings = m_settings;
  settings.webApi = tls.Url("");
  WebViewSource other(settings);
  const QueryOutcome tlsOutcome = other.Query("170001");
  unsetenv("CURL_CA_BUNDLE");
  EXPECT_EQ(tlsOutcome.failure.kind, FailureKind::kTls) << tlsOutcome.failure.message;
}

TEST(MakeVideoSourceTest, PicksByInterface) {
  SiteSettings settings = SiteSettings::Defaults();
  settings.queryInterface = QueryInterface::kXml;
  EXPECT_NE(dynamic_cast<XmlViewSource *>(MakeVideoSource(settings).get()), nullptr);
  settings.queryInterface = QueryInterface::kWeb;
  EXPECT_NE(dynamic_cast<WebViewSource *>(MakeVideoSource(settings).get()), nullptr);
}

} // namespace
} // namespace vexmoor
