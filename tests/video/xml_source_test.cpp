#include "site_server/site_server.h"
#include "video/xml_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using site::Reply;
using ::testing::ElementsAre;
using Kind = QueryOutcome::Kind;

constexpr char kKey[] = "0123456789abcdef";

std::string Record(std::string_view title, std::string_view play, std::string_view author) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info><tid>30</tid><play>" +
         std::string(play) + "</play><review>30</review><video_review>20</video_review>" +
         "<favorites>40</favorites><title>" + std::string(title) + "</title>" +
         std::string(author) + "<coins>50</coins></info>";
}

std::string Text(const Figure &figure) {
  return figure.value ? std::to_string(*figure.value) : "shown:" + figure.shown;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class XmlSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(proxy);
    m_settings = SiteSettings::Defaults();
    m_settings.apiHost = m_site.hostWithPort();
    m_settings.appKey = kKey;
  }
  site::SiteServer m_site;
  SiteSettings m_settings;
};

// Runs first in this file, while the process is still small, so that its
// peak says what an endless reply costs.
TEST_F(XmlSourceTest, AnEndlessReplyFailsAsTooLargeWithinBoundedMemory) {
  Reply endless = Reply::Xml("<info><play>1</play>" + std::string(4096, ' '));
  endless.repeatBodyBytes = std::size_t{4} << 30;
  endless.contentLength = false;
  m_site.SetDefault(endless);
  const long before = PeakKilobytes();
  XmlViewSource source(m_settings);
  const QueryOutcome outcome = source.Query("1");
  ASSERT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_EQ(outcome.failure.kind, FailureKind::kTooLarge);
  EXPECT_LT(PeakKilobytes() - before, 256 * 1024) << "a 16 MiB bound, not 4 GiB";
  EXPECT_EQ(FetchVideoXml("1", source.Client(), m_settings), "");
}

TEST_F(XmlSourceTest, RequestOnTheWireIsByteForByteTheSame) {
  m_site.SetDefault(Reply::Xml(Record("t", "1", "<author>a</author>")));
  XmlViewSource source(m_settings);
  source.Query("170001");
  source.Query("170002");
  const std::vector<site::Request> requests = m_site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw,
            "GET /view?type=xml&appkey=" + std::string(kKey) +
                "&id=170001 HTTP/1.0\r\n"
                "Host: " +
                m_site.hostWithPort() +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Accept: */*\r\n\r\n");
  EXPECT_EQ(m_site.AcceptedConnections(), 2u) << "one connection a request";
}

TEST_F(XmlSourceTest, RepliesBecomeOutcomes) {
  struct Case {
    const char *name;
    Reply reply;
    Kind kind;
    FailureKind failure = FailureKind::kNoReply;
    std::int64_t code = 0;
    std::string message = {};
  };
  const Case cases[] = {
      {"no such doc",
       Reply::Xml("<info><code>-404</code>no such doc</info>"),
       Kind::kUnknown,
       {},
       0,
       "no such doc"},
      {"figures", Reply::Xml(Record("t", "1", "<author>a</author>")), Kind::kFigures},
      {"a site's code", Reply::Xml("<info><code>-3</code><error>invalid appkey</error></info>"),
       Kind::kFailed, FailureKind::kSiteError, -3, "invalid appkey"},
      {"a code alone", Reply::Xml("<info><code>-1</code></info>"), Kind::kFailed,
       FailureKind::kSiteError, -1},
      {"an error page", Reply::Status("HTTP/1.0 404 Not Found", "<html>gone</html>"), Kind::kFailed,
       FailureKind::kUnreadable},
      {"an empty body", Reply::Xml(""), Kind::kFailed, FailureKind::kNoReply},
  };
  XmlViewSource source(m_settings);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_site.SetDefault(c.reply);
    const QueryOutcome outcome = source.Query("170001");
    ASSERT_EQ(outcome.kind, c.kind);
    if (c.kind == Kind::kUnknown) {
      EXPECT_EQ(outcome.code, c.code);
      EXPECT_EQ(outcome.message, c.message);
    }
    if (c.kind == Kind::kFailed) {
      EXPECT_EQ(outcome.failure.kind, c.failure);
      EXPECT_EQ(outcome.failure.code, c.code);
      EXPECT_EQ(outcome.failure.message, c.message);
    }
    if (c.kind == Kind::kFigures) {
      EXPECT_EQ(outcome.video.aid, 170001u);
    }
  }
  // The add's own test is a "<play>" as written; a round's is any element.
  m_site.SetDefault(Reply::Xml("<INFO><TITLE>t</TITLE><PLAY>7</PLAY></INFO>"));
  const QueryOutcome added = source.Query("170001");
  ASSERT_EQ(added.kind, Kind::kFailed);
  EXPECT_EQ(added.failure.kind, FailureKind::kUnreadable);
  const QueryOutcome refreshed = source.QueryRow("170001");
  ASSERT_EQ(refreshed.kind, Kind::kFigures);
  EXPECT_EQ(refreshed.video.figures[0].value, 7);
  EXPECT_EQ(refreshed.video.aid, 170001u);

  m_site.Stop();
  const QueryOutcome down = source.Query("170001");
  ASSERT_EQ(down.kind, Kind::kFailed);
  EXPECT_EQ(down.failure.kind, FailureKind::kNoReply);
}

TEST_F(XmlSourceTest, FiguresTextsAndWhatIsMissing) {
  XmlViewSource source(m_settings);
  m_site.SetDefault(Reply::Xml(Record("测试😀 &amp;", "5", "<author>作者</author>")));
  QueryOutcome outcome = source.Query("1");
  ASSERT_EQ(outcome.kind, Kind::kFigures);
  EXPECT_EQ(outcome.video.title, "测试? &amp;") << "through code page 936";
  EXPECT_EQ(outcome.video.uploader, "作者");
  std::vector<std::string> figures;
  for (const Figure &figure : outcome.video.figures)
    figures.push_back(Text(figure));
  EXPECT_THAT(figures, ElementsAre("5", "20", "30", "40", "50", "shown:", "shown:"))
      << "no likes nor shares in the XML record";

  // A figure below 0 or above 10^15 makes the reply unreadable.
  const std::pair<std::string, std::string> plays[] = {
      {"1000000000000000", "1000000000000000"},
      {"0", "0"},
      {"1000000000000001", "unreadable"},
      {"-5", "unreadable"},
      {"9223372036854775807", "unreadable"},
      {"-9223372036854775808", "unreadable"},
      {"9223372036854775808", "unreadable"},
      {"1,234", "shown:1,234"},
      {"--", "shown:--"},
      {"-", "shown:-"},
      {"", "shown:"},
  };
  for (const auto &[play, expected] : plays) {
    SCOPED_TRACE(play);
    m_site.SetDefault(Reply::Xml(Record("t", play, "")));
    for (const bool round : {false, true}) {
      outcome = round ? source.QueryRow("1") : source.Query("1");
      if (expected == "unreadable") {
        ASSERT_EQ(outcome.kind, Kind::kFailed);
        EXPECT_EQ(outcome.failure.kind, FailureKind::kUnreadable);
        continue;
      }
      ASSERT_EQ(outcome.kind, Kind::kFigures);
      EXPECT_EQ(Text(outcome.video.figures[0]), expected);
      EXPECT_TRUE(outcome.video.hasTitle);
      EXPECT_FALSE(outcome.video.hasUploader);
      EXPECT_TRUE(outcome.video.wholeRecord);
    }
  }
}

TEST_F(XmlSourceTest, CancelEndsASilentQuery) {
  Reply silent;
  silent.silent = true;
  m_site.SetDefault(silent);
  XmlViewSource source(m_settings);
  std::thread canceller([&] {
    m_site.WaitForRequests(1, 5s);
    source.Cancel();
  });
  const QueryOutcome outcome = source.Query("1");
  canceller.join();
  ASSERT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_EQ(outcome.failure.kind, FailureKind::kCancelled);
}

} // namespace
} // namespace vexmoor
