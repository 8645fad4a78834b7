// The site's risk control and its silence, read as the JSON round meets them
// on a loopback site: each refusal (by code, by status, by a challenge in
// place of the figures) ends the round, backs off and is named in words; a
// site that does not answer costs one request a round; the device-id ask is
// held to the same rules.

#include "site_server/site_server.h"
#include "support/temp_dir.h"
#include "video/device_id.h"
#include "video/web_source.h"
#include "window/outcome_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <mutex>

namespace vexmoor {
namespace {

using site::Reply;
using site::Request;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

constexpr std::string_view kViewPath = "/x/web-interface/view";
constexpr std::string_view kBatchPath = "/medialist/gateway/base/resource/infos";
constexpr std::string_view kDeviceIdPath = "/x/frontend/finger/spi";

Reply Json(std::string body, std::string status = "HTTP/1.1 200 OK") {
  Reply reply;
  reply.statusLine = std::move(status);
  reply.headers = {"Content-Type: application/json; charset=utf-8"};
  reply.body = std::move(body);
  return reply;
}

Reply Figures(const std::string &aid) {
  return Json(R"({"code":0,"message":"0","data":{"aid":)" + aid +
              R"(,"title":"t","owner":{"name":"u"},"stat":{"view":1,"danmaku":2,"reply":3,)"
              R"("favorite":4,"coin":5}}})");
}

struct Told {
  std::vector<std::pair<std::size_t, QueryOutcome>> outcomes;
  const QueryOutcome &Of(std::size_t row) const {
    for (const auto &[at, outcome] : outcomes)
      if (at == row)
        return outcome;
    static const QueryOutcome none;
    ADD_FAILURE() << "row " << row << " not told";
    return none;
  }
};

class RiskControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    m_site.SetKeepAlive(true);
    m_site.SetHandler([this](const Request &request) {
      std::lock_guard lock(m_mutex);
      if (request.path == kDeviceIdPath && m_deviceIds)
        return *m_deviceIds;
      if (request.path == kDeviceIdPath)
        return Json(R"({"code":0,"data":{"b_3":"B3-ID","b_4":"B4-ID"}})");
      if (request.path == kBatchPath && m_batch)
        return *m_batch;
      if (request.path == kBatchPath) // every row to the view query
        return Json(R"({"code":-400,"message":"请求错误"})");
      if (request.path == kViewPath && m_view)
        return *m_view;
      if (request.path == kViewPath)
        return Figures(request.QueryValue("aid").value_or("0"));
      return Json(R"({"code":-404})");
    });
    m_settings = SiteSettings::Defaults();
    m_settings.webApi = m_site.Url("");
    m_settings.pageHost = "www.example.test";
    m_settings.requestGap = std::chrono::milliseconds(1);
  }

  // Device ids and a ticket kept from an earlier run: the round's first
  // request is its first batch.
  void KeepCookies() {
    const std::string later = std::to_string(std::time(nullptr) + 2 * 86400);
    std::string text =
        "# Netscape HTTP Cookie File\n# vexmoor-obtained: " + std::to_string(std::time(nullptr)) +
        "\n";
    const std::pair<std::string, std::string> cookies[] = {{"buvid3", "B3-ID"},
                                                           {"buvid4", "B4-ID"},
                                                           {"bili_ticket", "T"},
                                                           {"bili_ticket_expires", later}};
    for (const auto &[name, value] : cookies)
      text += "127.0.0.1\tFALSE\t/\tFALSE\t" + later + "\t" + name + "\t" + value + "\n";
    testing::WriteBytes(m_dir.File(kDeviceCookieFileName), text);
  }

  std::unique_ptr<WebViewSource> Source(HttpOptions options = WebSourceOptions()) {
    return std::make_unique<WebViewSource>(m_settings, std::move(options), m_dir.path());
  }

  static Told Round(VideoSource &source, std::size_t rows, RoundReport &report) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < rows; ++i)
      entries.push_back(std::to_string(1000 + i));
    Told told;
    report = source.QueryRound(entries, [&](std::size_t row, QueryOutcome outcome) {
      told.outcomes.emplace_back(row, std::move(outcome));
    });
    return told;
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const Request &request : m_site.Requests())
      paths.push_back(request.path);
    return paths;
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  SiteSettings m_settings;
  std::mutex m_mutex;
  std::optional<Reply> m_deviceIds;
  std::optional<Reply> m_batch;
  std::optional<Reply> m_view;
};

struct RefusalCase {
  const char *name;
  Reply reply;
  RefusalKind kind;
  const char *words; // before the time of the next try
};

std::vector<RefusalCase> RefusalCases() {
  const std::string html = "<!DOCTYPE html><html><body>请求被拦截</body></html>";
  return {
      {"v_voucher", Json(R"({"code":0,"message":"0","ttl":1,"data":{"v_voucher":"voucher_1f"}})"),
       RefusalKind::kChallenge, "网站要求验证"},
      {"-352", Json(R"({"code":-352,"message":"风控校验失败"})"), RefusalKind::kRiskCheck,
       "网站限制了查询（风控校验失败）"},
      {"-412", Json(R"({"code":-412,"message":"请求被拦截"})"), RefusalKind::kIntercepted,
       "网站限制了查询（请求被拦截）"},
      {"-799", Json(R"({"code":-799,"message":"请求过于频繁，请稍后再试"})"),
       RefusalKind::kTooFrequent, "网站限制了查询（请求过于频繁）"},
      {"-509", Json(R"({"code":-509,"message":"请求过于频繁"})"), RefusalKind::kOverLimit,
       "网站限制了查询（超出限制）"},
      {"-503", Json(R"({"code":-503,"message":"过载保护,服务暂不可用"})"), RefusalKind::kOverloaded,
       "网站限制了查询（过载保护）"},
      {"-503 in a 503", Json(R"({"code":-503,"message":"过载保护"})", "HTTP/1.1 503 Busy"),
       RefusalKind::kOverloaded, "网站限制了查询（过载保护）"},
      {"HTTP 412", Reply::Status("HTTP/1.1 412 Precondition Failed", html),
       RefusalKind::kHttpStatus, "网站限制了查询（HTTP 412）"},
      {"HTTP 429", Json(R"({"code":0,"data":[]})", "HTTP/1.1 429 Too Many Requests"),
       RefusalKind::kHttpStatus, "网站限制了查询（HTTP 429）"},
  };
}

// Each refusal, of the batch or of the view query: nothing more is asked in
// the round, every row not reached learns it, the next round waits the
// back-off, and the words name the refusal and the time of the next try.
TEST_F(RiskControlTest, EachRefusalEndsTheRoundBacksOffAndIsNamed) {
  for (const bool atTheView : {false, true}) {
    for (const RefusalCase &c : RefusalCases()) {
      SCOPED_TRACE(std::string(c.name) + (atTheView ? " of the view" : " of the batch"));
      KeepCookies();
      {
        std::lock_guard lock(m_mutex);
        (atTheView ? m_view : m_batch) = c.reply;
        (atTheView ? m_batch : m_view).reset();
      }
      m_site.ClearRequests();
      auto source = Source();
      RoundReport report;
      const Told told = Round(*source, 35, report);
      if (atTheView)
        EXPECT_THAT(Paths(), ElementsAre(kBatchPath, kBatchPath, kViewPath))
            << "no view query after it";
      else
        EXPECT_THAT(Paths(), ElementsAre(kBatchPath));
      EXPECT_TRUE(report.refused);
      EXPECT_FALSE(report.unanswered);
      ASSERT_EQ(told.outcomes.size(), 35u);
      for (std::size_t row : {0u, 29u, 34u}) {
        EXPECT_EQ(told.Of(row).kind, QueryOutcome::Kind::kFailed);
        EXPECT_EQ(told.Of(row).failure.kind, FailureKind::kRefused);
        EXPECT_EQ(told.Of(row).failure.refusal, c.kind);
        EXPECT_EQ(told.Of(row).failure.retryAfter, 120);
      }
      const auto wait = report.nextRoundAt - PaceClock::now();
      EXPECT_GT(wait, std::chrono::seconds(100));
      EXPECT_LE(wait, std::chrono::seconds(120));
      ASSERT_TRUE(report.failure);
      EXPECT_EQ(report.failure->refusal, c.kind);
      EXPECT_THAT(RoundFailureText(*report.failure, std::time(nullptr) + 120),
                  MatchesRegex(std::string(c.words) + "，[0-9][0-9]:[0-9][0-9] 再试"));
      EXPECT_EQ(RoundFailureText(*report.failure), c.words) << "no time when none is known";
    }
  }
}

// A challenge is told by the v_voucher that stands in place of the figures;
// a reply with the video's own fields beside one stays the video's.
TEST_F(RiskControlTest, OnlyAVoucherInPlaceOfTheVideoIsAChallenge) {
  EXPECT_EQ(ParseWebReply(R"({"code":0,"data":{"v_voucher":"v"}})").failure.refusal,
            RefusalKind::kChallenge);
  EXPECT_EQ(ParseWebReply(R"({"code":0,"data":{}})").failure.kind, FailureKind::kUnreadable);
  const QueryOutcome both =
      ParseWebReply(R"({"code":0,"data":{"v_voucher":"v","aid":7,"title":"t","owner":{"name":"u"},)"
                    R"("stat":{"view":1,"danmaku":2,"reply":3,"favorite":4,"coin":5}}})");
  EXPECT_EQ(both.kind, QueryOutcome::Kind::kFigures);
}

// The device-id ask is a request like the others: refused, it is told and
// backs off before anything else is asked; the next round asks the ids again.
TEST_F(RiskControlTest, ARefusedDeviceIdAskIsToldAndBacksOff) {
  const Reply cases[] = {
      Reply::Status("HTTP/1.1 412 Precondition Failed", "<html>blocked</html>"),
      Json(R"({"code":0})", "HTTP/1.1 429 Too Many Requests"),
      Json(R"({"code":-412,"message":"请求被拦截"})"),
      Json(R"({"code":0,"data":{"v_voucher":"voucher_2e"}})"),
  };
  for (const Reply &refusal : cases) {
    SCOPED_TRACE(refusal.statusLine + " " + refusal.body);
    std::remove(m_dir.File(kDeviceCookieFileName).c_str());
    {
      std::lock_guard lock(m_mutex);
      m_deviceIds = refusal;
    }
    m_site.ClearRequests();
    auto source = Source();
    RoundReport report;
    Told told = Round(*source, 40, report);
    EXPECT_THAT(Paths(), ElementsAre(kDeviceIdPath));
    EXPECT_TRUE(report.refused);
    ASSERT_EQ(told.outcomes.size(), 40u);
    EXPECT_EQ(told.Of(39).failure.kind, FailureKind::kRefused);
    EXPECT_EQ(told.Of(39).failure.retryAfter, 120);
    EXPECT_GT(report.nextRoundAt - PaceClock::now(), std::chrono::seconds(100));
    ASSERT_TRUE(report.failure);
    EXPECT_THAT(RoundFailureText(*report.failure, std::time(nullptr) + 120),
                MatchesRegex("网站(限制了查询（.+）|要求验证)，[0-9][0-9]:[0-9][0-9] 再试"));

    // The site answers again: the next round asks the ids, then the figures.
    {
      std::lock_guard lock(m_mutex);
      m_deviceIds.reset();
    }
    m_site.ClearRequests();
    told = Round(*source, 2, report);
    EXPECT_FALSE(report.refused);
    ASSERT_FALSE(Paths().empty());
    EXPECT_EQ(Paths().front(), kDeviceIdPath);
    EXPECT_EQ(told.Of(1).kind, QueryOutcome::Kind::kFigures);
  }
}

// A port where nothing listens.
std::uint16_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A site that does not answer, in each way it can: the round ends at its
// first request (the device-id ask or the first batch), the rows keep their
// figures with "no reply", and the next round comes at the interval.
TEST_F(RiskControlTest, ASiteThatDoesNotAnswerCostsOneRequestARound) {
  Reply silent;
  silent.silent = true;
  Reply trickle = Json(std::string(100000, ' '));
  trickle.trickleEvery = std::chrono::milliseconds(100);
  Reply reset = Json(R"({"code":0,"data":[]})");
  reset.cutAfter = 3;
  struct Case {
    const char *name;
    std::optional<Reply> reply; // empty: nothing listens
    const char *detail;
  };
  const Case cases[] = {
      {"closed port", std::nullopt, ""},
      {"silent", silent, ""},
      {"trickling", trickle, ""},
      {"reset", reset, ""},
      {"HTTP 503", Reply::Status("HTTP/1.1 503 Service Unavailable", "<html>busy</html>"),
       "网站没有回复：HTTP 503"},
      {"HTTP 500", Json(R"({"code":0,"data":[]})", "HTTP/1.1 500 Internal Server Error"),
       "网站没有回复：HTTP 500"},
  };
  HttpOptions options = WebSourceOptions();
  options.connectTimeout = std::chrono::milliseconds(1000);
  options.idleTimeout = std::chrono::milliseconds(400);
  options.totalTimeout = std::chrono::milliseconds(1500);
  for (const bool keptIds : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (keptIds ? ", ids kept" : ", ids asked"));
      std::remove(m_dir.File(kDeviceCookieFileName).c_str());
      if (keptIds)
        KeepCookies();
      {
        std::lock_guard lock(m_mutex);
        m_deviceIds = keptIds ? std::nullopt : c.reply;
        m_batch = c.reply;
      }
      const std::string served = m_settings.webApi;
      if (!c.reply)
        m_settings.webApi = "http://127.0.0.1:" + std::to_string(ClosedPort());
      m_site.ClearRequests();
      auto source = Source(options);
      RoundReport report;
      const Told told = Round(*source, 70, report);
      m_settings.webApi = served;
      EXPECT_EQ(m_site.RequestCount(), c.reply ? 1u : 0u);
      EXPECT_TRUE(report.unanswered);
      EXPECT_FALSE(report.refused);
      ASSERT_EQ(told.outcomes.size(), 70u);
      for (std::size_t row : {0u, 69u}) {
        EXPECT_EQ(told.Of(row).kind, QueryOutcome::Kind::kFailed);
        EXPECT_EQ(told.Of(row).failure.kind, FailureKind::kNoReply);
      }
      EXPECT_LE(report.nextRoundAt - PaceClock::now(), m_settings.refreshInterval) << "no back-off";
      ASSERT_TRUE(report.failure);
      const std::string words = RoundFailureText(*report.failure);
      EXPECT_EQ(words.rfind("网站没有回复", 0), 0u) << words;
      if (*c.detail != '\0') {
        EXPECT_EQ(words, c.detail);
      }
    }
  }
}

// A view reply about another video than the one asked does not rename the
// row: it is unreadable. The batch's entries count only for the id and type
// asked.
TEST_F(RiskControlTest, AReplyNamingAnotherVideoIsUnreadable) {
  KeepCookies();
  {
    std::lock_guard lock(m_mutex);
    m_view = Figures("1001");
    m_batch = Json(R"({"code":0,"data":[{"id":1000,"type":12,"title":"an audio","attr":0,)"
                   R"("upper":{"name":"u"},"cnt_info":{"play":1,"danmaku":2,"reply":3,)"
                   R"("collect":4,"coin":5}}]})");
  }
  auto source = Source();
  RoundReport report;
  const Told told = Round(*source, 2, report);
  EXPECT_THAT(Paths(), ElementsAre(kBatchPath, kViewPath, kViewPath))
      << "the entry of another type is no figure of the video";
  EXPECT_EQ(told.Of(0).failure.kind, FailureKind::kUnreadable) << "asked 1000, told of 1001";
  EXPECT_EQ(told.Of(1).kind, QueryOutcome::Kind::kFigures);
  EXPECT_EQ(told.Of(1).video.aid, 1001u);
  EXPECT_FALSE(report.failure) << "one unreadable reply does not end the round";

  // An address or a BV id is asked by the AV number it names, and takes it.
  const QueryOutcome byAddress = source->Query("https://www.bilibili.com/video/av1001");
  EXPECT_EQ(byAddress.kind, QueryOutcome::Kind::kFigures);
  EXPECT_EQ(byAddress.video.aid, 1001u);
  EXPECT_EQ(source->Query("av1002").failure.kind, FailureKind::kUnreadable);
}

} // namespace
} // namespace vexmoor
