// A visitor the site recognises: the web ticket signed as its pages sign it,
// kept with the device cookie and renewed a day before it lasts out, b_nut
// always sent, and the headers of a browser's fetch from the site's page.

#include "platform/browser_identity.h"
#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "support/temp_dir.h"
#include "video/device_id.h"
#include "video/web_source.h"
#include "video/web_ticket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

namespace vexmoor {
namespace {

using site::Reply;
using site::Request;
using ::testing::HasSubstr;

TEST(WebTicketTest, TheSignatureIsOpensslsHmac) {
  // printf 'ts1700000000' | openssl dgst -sha256 -hmac 'XgwSnGZ1p'
  EXPECT_EQ(TicketSignature("XgwSnGZ1p", 1700000000),
            "bb79f0d980ffbb51597aa1a3e8b55603025cc1322ac766f4c1a98852e6182514");
  // printf 'ts1766102400' | openssl dgst -sha256 -hmac 'XgwSnGZ1p'
  EXPECT_EQ(TicketSignature("XgwSnGZ1p", 1766102400),
            "32be6ec7816a29ce08c2021cc7a01ff56fae9bb0b6f149f86b5e764071a4cf44");
  EXPECT_EQ(BuildTicketUrl("https://api.bilibili.com", "XgwSnGZ1p", 1700000000),
            "https://api.bilibili.com/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket?key_id="
            "ec02&hexsign=bb79f0d980ffbb51597aa1a3e8b55603025cc1322ac766f4c1a98852e6182514&"
            "context%5Bts%5D=1700000000&csrf=");
}

TEST(WebTicketTest, RepliesAndRenewals) {
  const auto reply = [](std::string body, long status = 200) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  };
  constexpr std::int64_t kNow = 1800000000;
  struct Case {
    const char *name;
    HttpReply reply;
    std::optional<std::int64_t> expiresAt;
  };
  const Case cases[] = {
      {"whole",
       reply(R"({"code":0,"data":{"ticket":"eyJ.a-b_c","created_at":1799990000,)"
             R"("ttl":259200,"context":{}}})"),
       1799990000 + 259200},
      {"no times", reply(R"({"code":0,"data":{"ticket":"eyJ"}})"), kNow + kTicketLifetime},
      {"refused", reply(R"({"code":-352,"message":"风控校验失败"})"), std::nullopt},
      {"not a cookie", reply(R"({"code":0,"data":{"ticket":"a;b"}})"), std::nullopt},
      {"empty", reply(R"({"code":0,"data":{"ticket":""}})"), std::nullopt},
      {"a page", reply("<html></html>"), std::nullopt},
      {"412", reply(R"({"code":0,"data":{"ticket":"eyJ"}})", 412), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WebTicket> ticket = ParseTicketReply(c.reply, kNow);
    ASSERT_EQ(ticket.has_value(), c.expiresAt.has_value());
    if (ticket) {
      EXPECT_EQ(ticket->expiresAt, *c.expiresAt);
    }
  }

  const std::vector<std::string> lines =
      TicketCookieLines({"eyJ", kNow + 100}, std::vector<std::string>{"https://api.bilibili.com"});
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(KeptTicketExpiry(lines), kNow + 100);
  EXPECT_EQ(KeptTicketExpiry({}), std::nullopt);

  struct Renewal {
    std::optional<std::int64_t> expiresAt;
    bool renew;
  };
  const Renewal renewals[] = {{std::nullopt, true},      {kNow + 3 * 86400, false},
                              {kNow + 86400 + 1, false}, {kNow + 86400, true},
                              {kNow + 3600, true},       {kNow - 1, true}};
  for (const Renewal &r : renewals)
    EXPECT_EQ(ShouldRenewTicket(r.expiresAt, kNow), r.renew) << r.expiresAt.value_or(-1);
}

// A run against the strict sample site, whose page host sets b_nut or not.
class VisitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    site::SampleSiteOptions options;
    options.requireCookie = true;
    options.keepAlive = true;
    m_sample = std::make_unique<site::SampleSite>(std::move(*videos), options);
    m_site.SetKeepAlive(true);
    m_site.SetHandler([this](const Request &request) {
      if (request.method == "HEAD") {
        Reply home = Reply::Status("HTTP/1.1 200 OK", {});
        if (m_homeSetsNut)
          home.headers.push_back("Set-Cookie: b_nut=1234567890; path=/");
        return home;
      }
      return m_sample->Answer(request);
    });
    m_settings = SiteSettings::Defaults();
    m_settings.webApi = m_site.Url("");
    m_settings.pageHost = m_site.hostWithPort();
    m_settings.requestGap = std::chrono::milliseconds(1);
  }

  RoundReport Round(const std::vector<std::string> &entries, std::vector<QueryOutcome> *told) {
    WebViewSource source(m_settings, WebSourceOptions(), m_dir.path());
    return source.QueryRound(entries, [&](std::size_t, QueryOutcome outcome) {
      if (told != nullptr)
        told->push_back(std::move(outcome));
    });
  }

  const Request *Find(std::string_view path) const {
    for (const Request &request : m_requests)
      if (request.path == path)
        return &request;
    return nullptr;
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::unique_ptr<site::SampleSite> m_sample;
  SiteSettings m_settings;
  std::atomic<bool> m_homeSetsNut{true};
  std::vector<Request> m_requests;
};

TEST_F(VisitorTest, TheTicketAndTheHeadersOnTheWire) {
  for (const bool homeSetsNut : {true, false}) {
    SCOPED_TRACE(homeSetsNut ? "the page host sets b_nut" : "it sets none");
    m_homeSetsNut = homeSetsNut;
    std::remove(m_dir.File(kDeviceCookieFileName).c_str());
    m_site.ClearRequests();
    const std::int64_t before = std::time(nullptr);
    std::vector<QueryOutcome> told;
    Round({"170001", "170002"}, &told);
    const std::int64_t after = std::time(nullptr);
    m_requests = m_site.Requests();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].kind, QueryOutcome::Kind::kFigures);

    const Request *ticket = Find(site::kTicketPath);
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->method, "POST");
    // "…?key_id=ec02&hexsign=<64 hex digits>&context%5Bts%5D=<seconds>&csrf="
    const std::string head =
        "/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket?key_id=ec02&hexsign=";
    const std::string middle = "&context%5Bts%5D=";
    const std::string target = ticket->target;
    ASSERT_EQ(target.rfind(head, 0), 0u) << target;
    const std::string sign = target.substr(head.size(), 64);
    EXPECT_EQ(sign.find_first_not_of("0123456789abcdef"), std::string::npos) << target;
    ASSERT_EQ(target.compare(head.size() + 64, middle.size(), middle), 0) << target;
    const std::string rest = target.substr(head.size() + 64 + middle.size());
    ASSERT_GT(rest.size(), 6u);
    ASSERT_EQ(rest.substr(rest.size() - 6), "&csrf=") << target;
    const std::string digits = rest.substr(0, rest.size() - 6);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << target;
    const std::int64_t ts = std::stoll(digits);
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, after);
    EXPECT_EQ(sign, TicketSignature("XgwSnGZ1p", ts));
    EXPECT_FALSE(ticket->Cookie("bili_ticket")) << "none yet";

    const Request *batch = Find(site::kBatchPath);
    ASSERT_NE(batch, nullptr);
    for (const Request *request : {ticket, batch}) {
      EXPECT_EQ(request->Header("User-Agent"), kBrowserUserAgent);
      EXPECT_EQ(request->Header("Origin"), "https://www.bilibili.com");
      EXPECT_EQ(request->Header("Referer"), "https://www.bilibili.com/");
      EXPECT_EQ(request->Header("Sec-Fetch-Site"), "same-site");
      EXPECT_EQ(request->Header("Sec-Fetch-Mode"), "cors");
      EXPECT_EQ(request->Header("Sec-Fetch-Dest"), "empty");
      EXPECT_EQ(request->Header("Accept-Language"), "zh-CN,zh;q=0.9");
      const std::optional<std::string> nut = request->Cookie("b_nut");
      ASSERT_TRUE(nut);
      if (homeSetsNut) {
        EXPECT_EQ(*nut, "1234567890");
      } else {
        EXPECT_GE(std::stoll(*nut), before) << "the time of the visit";
        EXPECT_LE(std::stoll(*nut), after);
      }
    }
    EXPECT_TRUE(site::IsSampleTicket(batch->Cookie("bili_ticket").value_or(""), after));
    EXPECT_GE(std::stoll(batch->Cookie("bili_ticket_expires").value_or("0")),
              before + kTicketLifetime);
    // Kept with the device cookie.
    const std::string kept = testing::ReadBytes(m_dir.File(kDeviceCookieFileName));
    EXPECT_THAT(kept, HasSubstr("\tbili_ticket\t"));
    EXPECT_THAT(kept, HasSubstr("\tbili_ticket_expires\t"));
  }
}

// The kept ticket is asked again only a day before it lasts out; one the
// site will not give is gone without, and not asked again within the hour.
TEST_F(VisitorTest, TheTicketIsRenewedADayBeforeItsEndAndMissedWithoutHarm) {
  Round({"170001"}, nullptr);
  const std::string file = m_dir.File(kDeviceCookieFileName);
  const std::string kept = testing::ReadBytes(file);
  // The same file with the ticket lasting out at `at`.
  const auto expiringAt = [&](std::int64_t at) {
    std::string text;
    std::size_t start = 0;
    while (start < kept.size()) {
      std::size_t end = kept.find('\n', start);
      std::string line = kept.substr(start, end - start);
      start = end + 1;
      if (line.find("\tbili_ticket_expires\t") != std::string::npos)
        line = line.substr(0, line.rfind('\t') + 1) + std::to_string(at);
      text += line + "\n";
    }
    return text;
  };
  const std::int64_t now = std::time(nullptr);
  struct Case {
    std::int64_t expiresIn;
    bool asked;
  };
  for (const Case &c : {Case{2 * 86400, false}, Case{86400 - 600, true}, Case{-60, true}}) {
    SCOPED_TRACE(c.expiresIn);
    testing::WriteBytes(file, expiringAt(now + c.expiresIn));
    m_site.ClearRequests();
    std::vector<QueryOutcome> told;
    Round({"170002"}, &told);
    m_requests = m_site.Requests();
    EXPECT_EQ(Find(site::kTicketPath) != nullptr, c.asked);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, QueryOutcome::Kind::kFigures);
    if (c.asked) {
      EXPECT_GE(KeptTicketExpiry(DeviceIdStore(m_dir.path()).Load().value_or(DeviceCookies{}).lines)
                    .value_or(0),
                now + kTicketLifetime);
    }
  }

  // Signed with a key the site does not know: -352, and the round goes on.
  std::remove(file.c_str());
  m_settings.ticketKey = "WrongKey";
  m_site.ClearRequests();
  WebViewSource source(m_settings, WebSourceOptions(), m_dir.path());
  std::vector<QueryOutcome> told;
  const auto each = [&](std::size_t, QueryOutcome outcome) { told.push_back(std::move(outcome)); };
  RoundReport report = source.QueryRound(std::vector<std::string>{"170001"}, each);
  m_requests = m_site.Requests();
  ASSERT_NE(Find(site::kTicketPath), nullptr);
  const Request *batch = Find(site::kBatchPath);
  ASSERT_NE(batch, nullptr);
  EXPECT_FALSE(batch->Cookie("bili_ticket")) << "none to send";
  EXPECT_FALSE(report.refused);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, QueryOutcome::Kind::kFigures);
  m_site.ClearRequests();
  source.QueryRound(std::vector<std::string>{"170001"}, each);
  m_requests = m_site.Requests();
  EXPECT_EQ(Find(site::kTicketPath), nullptr) << "not again within the hour";
}

// The sample site checks a ticket when it is sent: one it did not give out
// gets -352.
TEST_F(VisitorTest, TheSampleSiteRefusesATicketNotItsOwn) {
  Round({"170001"}, nullptr);
  const std::string file = m_dir.File(kDeviceCookieFileName);
  std::string kept = testing::ReadBytes(file);
  const std::size_t at = kept.find("\tbili_ticket\tvexmoor-sample.");
  ASSERT_NE(at, std::string::npos);
  kept.replace(at + std::string("\tbili_ticket\t").size(), 5, "forge");
  testing::WriteBytes(file, kept);
  std::vector<QueryOutcome> told;
  const RoundReport report = Round({"170001"}, &told);
  EXPECT_TRUE(report.refused);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].failure.refusal, RefusalKind::kRiskCheck);
}

// After a -352 the kept ticket is doubted: the next round asks a new one.
TEST_F(VisitorTest, ARiskCheckRefusalAsksANewTicket) {
  Round({"170001"}, nullptr);
  const std::string file = m_dir.File(kDeviceCookieFileName);
  std::string kept = testing::ReadBytes(file);
  const std::size_t at = kept.find("\tbili_ticket\tvexmoor-sample.");
  ASSERT_NE(at, std::string::npos);
  kept.replace(at + std::string("\tbili_ticket\t").size(), 5, "forge");
  testing::WriteBytes(file, kept);
  WebViewSource source(m_settings, WebSourceOptions(), m_dir.path());
  std::vector<QueryOutcome> told;
  const auto each = [&](std::size_t, QueryOutcome outcome) { told.push_back(std::move(outcome)); };
  EXPECT_TRUE(source.QueryRound(std::vector<std::string>{"170001"}, each).refused);
  m_site.ClearRequests();
  told.clear();
  EXPECT_FALSE(source.QueryRound(std::vector<std::string>{"170001"}, each).refused);
  m_requests = m_site.Requests();
  EXPECT_NE(Find(site::kTicketPath), nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, QueryOutcome::Kind::kFigures);
}

} // namespace
} // namespace vexmoor
