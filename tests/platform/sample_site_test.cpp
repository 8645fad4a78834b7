#include "sample_site/sample_site.h"

#include "platform/files.h"
#include "platform/http.h"
#include "platform/web_http.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/test_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace vexmoor::site {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Between(const std::string &text, const std::string &left, const std::string &right) {
  size_t start = text.find(left);
  if (start == std::string::npos)
    return "<missing>";
  start += left.size();
  return text.substr(start, text.find(right, start) - start);
}

class SampleSiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    auto videos = ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA), &error);
    ASSERT_TRUE(videos) << error;
    m_sample = std::make_unique<SampleSite>(std::move(*videos));
    m_site.SetHandler([this](const Request &request) { return m_sample->Answer(request); });
  }
  std::string View(const std::string &id, const std::string &key = "0123456789abcdef") {
    return HttpDownload(m_site.Url("/view?type=xml&appkey=" + key + "&id=" + id));
  }

  std::unique_ptr<SampleSite> m_sample;
  SiteServer m_site;
};

TEST_F(SampleSiteTest, KnownVideosGiveRecordsWithTheSevenElements) {
  ASSERT_GE(m_sample->Ids().size(), 5u);
  for (const std::string &id : m_sample->Ids()) {
    SCOPED_TRACE(id);
    std::string xml = View(id);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_THAT(xml, Not(HasSubstr("no such doc")));
    bool upper = xml.find("<INFO>") != std::string::npos;
    for (std::string tag :
         {"title", "play", "video_review", "review", "favorites", "coins", "author"}) {
      if (upper)
        for (char &c : tag)
          if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
      EXPECT_NE(Between(xml, "<" + tag + ">", "</" + tag + ">"), "<missing>") << tag;
    }
  }
}

TEST_F(SampleSiteTest, RecordsShowTheCasesTheProgramMustHandle) {
  EXPECT_EQ(Between(View("170002"), "<title>", "</title>"), "番茄 &amp; 鸡蛋：十分钟家常菜");
  EXPECT_THAT(Between(View("170003"), "<title>", "</title>"), HasSubstr("\xf0\x9f\x9a\xb2"));
  EXPECT_THAT(View("170004"), HasSubstr("<TITLE>【纪录】老街的手艺人</TITLE>"));
}

TEST_F(SampleSiteTest, FiguresGrowWithEveryQuery) {
  std::string first = View("170001");
  std::string second = View("170001");
  EXPECT_LT(std::stoll(Between(first, "<play>", "</play>")),
            std::stoll(Between(second, "<play>", "</play>")));
  EXPECT_EQ(Between(first, "<title>", "</title>"), Between(second, "<title>", "</title>"));
}

TEST_F(SampleSiteTest, UnknownIdsBadKeysAndOtherPaths) {
  for (const char *id : {"1", "", "170001x", "%20170001"})
    EXPECT_THAT(View(id), HasSubstr("<error>no such doc</error>")) << id;
  EXPECT_THAT(View("170001", "876FE0EBD0E67A0F"), HasSubstr("invalid appkey"));
  EXPECT_THAT(HttpDownload(m_site.Url("/video/av170005")), HasSubstr("用三分钟看懂光合作用"));
  EXPECT_THAT(HttpDownload(m_site.Url("/nothing")), HasSubstr("404 Not Found"));
}

TEST(SampleSiteDataTest, MalformedLinesAreNamed) {
  std::string error;
  EXPECT_FALSE(ParseSampleVideos("# c\n1\t2\n", &error));
  EXPECT_EQ(error, "line 2: 15 tab-separated fields expected, 2 found");
  EXPECT_FALSE(ParseSampleVideos("1\t2\t3\t4\t5\t6\tx\t8\t9\t10\t11\t12\t13\tlower\t15", &error));
  EXPECT_EQ(error, "line 1: field 7 is no number");
  auto videos = ParseSampleVideos("\r\n# only a comment\r\n", &error);
  ASSERT_TRUE(videos);
  EXPECT_TRUE(videos->empty());
}

TEST(MaskedTargetTest, HidesTheKeyAndEscapesControls) {
  EXPECT_EQ(MaskedTarget("/view?type=xml&appkey=876fe0ebd0e67a0f&id=1"),
            "/view?type=xml&appkey=***&id=1");
  EXPECT_EQ(MaskedTarget("/view?appkey=secret"), "/view?appkey=***");
  EXPECT_EQ(MaskedTarget("/a\x1b\xff"), "/a\\x1B\\xFF");
}

// The program itself: its first line names the address, it answers a plain
// client, logs the request without the key and ends cleanly on a signal.
TEST(SampleSiteProgramTest, ServesLogsAndStopsOnASignal) {
  using namespace std::chrono_literals;
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    testing::ChildProcess program({VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0"});
    ASSERT_TRUE(program.started());
    auto waitFor = [&](const std::string &needle) {
      for (auto end = std::chrono::steady_clock::now() + 20s;
           program.OutputSoFar().find(needle) == std::string::npos &&
           std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(5ms);
      return program.OutputSoFar().find(needle) != std::string::npos;
    };
    ASSERT_TRUE(waitFor("\n")) << program.OutputSoFar();
    const std::string first = program.OutputSoFar().substr(0, program.OutputSoFar().find('\n'));
    ASSERT_EQ(first.rfind("Serving http://127.0.0.1:", 0), 0u) << first;
    const std::string base = first.substr(8, first.find("/view") - 8); // "http://127.0.0.1:N"

    EXPECT_THAT(HttpDownload(base + "/view?type=xml&appkey=876fe0ebd0e67a0f&id=170001"),
                HasSubstr("<title>"));
    EXPECT_TRUE(waitFor("GET /view?type=xml&appkey=***&id=170001 -> HTTP/1.0 200 OK\n"))
        << program.OutputSoFar();
    program.Kill(signal);
    testing::ChildProcess::Result result = program.Wait(20s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, Not(HasSubstr("876fe0ebd0e67a0f")));
    EXPECT_THAT(result.out,
                HasSubstr(signal == SIGINT ? "Stopped (SIGINT)\n" : "Stopped (SIGTERM)\n"));
  }
}

} // namespace
} // namespace vexmoor::site

namespace vexmoor::site {
namespace {

// With --tls, the JSON interface and the short addresses over HTTPS, for a
// client that trusts the certificate's CA (the cookie is not the point here).
TEST(SampleSiteProgramTest, ServesHttpsWithTls) {
  using namespace std::chrono_literals;
  const auto &certificates = testing::TestCertificates::Get();
  ASSERT_TRUE(certificates.ok()) << certificates.Log();
  testing::ChildProcess program({VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0", "--no-cookie-check",
                                 "--tls", certificates.File("local.pem"),
                                 certificates.File("local.key")});
  ASSERT_TRUE(program.started());
  for (auto end = std::chrono::steady_clock::now() + 20s;
       program.OutputSoFar().find('\n') == std::string::npos &&
       std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(5ms);
  const std::string first = program.OutputSoFar().substr(0, program.OutputSoFar().find('\n'));
  ASSERT_EQ(first.rfind("Serving https://127.0.0.1:", 0), 0u) << first;
  const std::string base = first.substr(8, first.find("/view") - 8);

  setenv("CURL_CA_BUNDLE", certificates.File("ca.pem").c_str(), 1);
  const WebReply view = WebGet(base + "/x/web-interface/view?aid=170001");
  const WebReply hop = WebGet(base + "/" + SampleSite::ShortCode("170002"));
  unsetenv("CURL_CA_BUNDLE");
  ASSERT_TRUE(view.received) << view.error;
  EXPECT_THAT(view.body, HasSubstr("\"aid\":170001"));
  EXPECT_EQ(view.Header("Content-Encoding"), "gzip") << "decoded by the client";
  ASSERT_TRUE(hop.received) << hop.error;
  EXPECT_EQ(hop.status, 302);
  EXPECT_THAT(hop.Header("Location"), HasSubstr("/video/BV17x411w7Kk"));
  program.Kill(SIGTERM);
  EXPECT_EQ(program.Wait(20s).exitCode, 0);
}

} // namespace
} // namespace vexmoor::site
