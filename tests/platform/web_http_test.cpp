/*
 * Runs WebGet against a local server and checks what goes over the wire, how replies are decoded
 * and when they are refused. Each test sets the server's reply, makes one or more calls, then
 * compares the result with the server's own record of requests. A failed call must give no body
 * and a reason. The environment and the timeouts belong to the whole process, so the fixture
 * clears proxy and CA settings before each test and restores the timeouts after it.
 */
#include "platform/web_http.h"

#include "site_server/site_server.h"
#include "support/test_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using site::Reply;
using site::SiteServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Compresses in a single deflate call. That works because deflateBound gives a size that is large
// enough for any input of this length, so Z_FINISH reaches the end at once.
std::string Gzip(std::string_view data) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer instead of its
  // own format.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  // zlib declares next_in without const by default but does not write to the input, so the cast is
  // harmless.
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case; this cuts it to the bytes really written.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Reply Json(std::string body) {
  Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json; charset=utf-8", "Connection: close"};
  reply.body = std::move(body);
  return reply;
}

class WebHttpTest : public ::testing::Test {
protected:
  // A proxy or CA file set on the machine could otherwise send these requests elsewhere or change
  // which certificates are accepted.
  void SetUp() override {
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"})
      unsetenv(name);
  }
  // Runs even when an assertion ends a test early, so short timeouts or a CA file do not leak into
  // the next test.
  void TearDown() override {
    SetWebTimeoutsForTests(15s, 30s);
    unsetenv("CURL_CA_BUNDLE");
    unsetenv("SSL_CERT_FILE");
  }
  // GoogleTest builds a new fixture for each test, so each one starts with a fresh server and no
  // recorded requests.
  SiteServer m_site;
};

TEST_F(WebHttpTest, RequestOnTheWire) {
  m_site.SetDefault(Json("{}"));
  const WebReply reply =
      WebGet(m_site.Url("/x/web-interface/view?aid=170001"), "https://www.bilibili.com/");
  ASSERT_TRUE(reply.received) << reply.error;
  ASSERT_EQ(m_site.RequestCount(), 1u);
  const site::Request request = m_site.Requests()[0];
  EXPECT_EQ(request.requestLine, "GET /x/web-interface/view?aid=170001 HTTP/1.1");
  EXPECT_EQ(request.Header("Host"), m_site.hostWithPort());
  EXPECT_THAT(request.Header("User-Agent"),
              StartsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
  EXPECT_THAT(request.Header("User-Agent"), HasSubstr("Chrome/"));
  EXPECT_EQ(request.Header("Referer"), "https://www.bilibili.com/");
  EXPECT_EQ(request.Header("Accept"), "application/json, text/plain, */*");
  // Checked by substring, so other encodings may be offered as well without breaking the test.
  EXPECT_THAT(request.Header("Accept-Encoding"), HasSubstr("gzip"));
  EXPECT_THAT(request.Header("Accept-Encoding"), HasSubstr("deflate"));
  EXPECT_EQ(request.Header("Cookie"), "");
}

TEST_F(WebHttpTest, CompressedReplyIsDecoded) {
  const std::string json = R"({"code":0,"message":"0","data":{"title":"x"}})";
  // Compressed before it goes into the reply, so Content-Length, if sent, counts the gzip bytes,
  // not the JSON.
  Reply reply = Json(Gzip(json));
  reply.headers.push_back("Content-Encoding: gzip");
  m_site.SetDefault(reply);
  const WebReply got = WebGet(m_site.Url("/x"));
  ASSERT_TRUE(got.received) << got.error;
  EXPECT_EQ(got.body, json);
}

TEST_F(WebHttpTest, StatusAndLocationOfARedirectThatIsNotFollowed) {
  m_site.SetDefault(Reply::Redirect("HTTP/1.1 302 Found", "https://www.bilibili.com/video/av1"));
  const WebReply reply = WebGet(m_site.Url("/abc"));
  ASSERT_TRUE(reply.received) << reply.error;
  // The redirect comes back as an ordinary received reply; it is up to the caller to look at
  // Location.
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.Header("location"), "https://www.bilibili.com/video/av1");
  EXPECT_EQ(m_site.RequestCount(), 1u);
}

TEST_F(WebHttpTest, FailuresGiveNoBodyAndSayWhy) {
  struct Case {
    const char *name;
    Reply reply;
  };
  Reply tooLargeAnnounced = Json("x");
  tooLargeAnnounced.repeatBodyBytes = kWebReplyLimit + 1;
  Reply tooLargeStreamed = tooLargeAnnounced;
  // Without an announced length the excess shows only while the body is coming in, so this takes
  // another path than the case above.
  tooLargeStreamed.contentLength = false;
  Reply cut = Json(std::string(5000, 'x'));
  // Content-Length says 5000 but only 100 bytes come. A partial body must count as a failure, not
  // as a short reply.
  cut.cutAfter = 100;
  Reply silent;
  silent.silent = true;
  // A small gzip body that decodes to more than the limit.
  Reply bomb = Json(Gzip(std::string(kWebReplyLimit + 1, ' ')));
  bomb.headers.push_back("Content-Encoding: gzip");
  const Case cases[] = {{"too large, announced", tooLargeAnnounced},
                        {"too large, streamed", tooLargeStreamed},
                        {"decodes to too large", bomb},
                        {"cut midway", cut},
                        {"silent", silent}};
  // The silent case can end only by a timeout, so a short one keeps the test quick.
  SetWebTimeoutsForTests(5s, 500ms);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_site.SetDefault(c.reply);
    const WebReply reply = WebGet(m_site.Url("/x"));
    EXPECT_FALSE(reply.received);
    EXPECT_EQ(reply.body, "");
    EXPECT_NE(reply.error, "");
  }
  // Once stopped, the server no longer listens, so the same URL now meets a closed port.
  m_site.Stop();
  const WebReply refused = WebGet(m_site.Url("/x"));
  EXPECT_FALSE(refused.received);
  EXPECT_EQ(refused.error, "connection refused");
  EXPECT_FALSE(WebGet("ftp://127.0.0.1/x").received);
}

TEST_F(WebHttpTest, HttpsVerifiesTheCertificateAndTheName) {
  const auto &certificates = testing::TestCertificates::Get();
  ASSERT_TRUE(certificates.ok()) << certificates.Log();
  // One server set-up and whether the request should succeed. Both the signing CA and the name in
  // the certificate have to be right: "other" fails although its CA file is given.
  struct Case {
    const char *name;
    const char *certificate; // the server's
    const char *variable;    // that names the CA file; null: the system's store only
    bool succeeds;
  };
  const Case cases[] = {
      {"CA from CURL_CA_BUNDLE", "local", "CURL_CA_BUNDLE", true},
      {"CA from SSL_CERT_FILE", "local", "SSL_CERT_FILE", true},
      {"CA not known", "local", nullptr, false},
      {"certificate for another name", "other", "CURL_CA_BUNDLE", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A server for each case, since the certificate differs and the request count must start at 0.
    SiteServer site;
    site.EnableTls(certificates.File(std::string(c.certificate) + ".pem"),
                   certificates.File(std::string(c.certificate) + ".key"));
    site.SetDefault(Json(R"({"code":0})"));
    // Clears what the case before set; otherwise "CA not known" would still find the CA file.
    unsetenv("CURL_CA_BUNDLE");
    unsetenv("SSL_CERT_FILE");
    if (c.variable != nullptr)
      setenv(c.variable, certificates.File("ca.pem").c_str(), 1);
    const std::string url = site.Url("/x/web-interface/view?aid=1");
    // Shows that Url switches to https once TLS is enabled, so the cases below do not pass over
    // plain HTTP.
    ASSERT_THAT(url, StartsWith("https://127.0.0.1:"));
    const WebReply reply = WebGet(url);
    EXPECT_EQ(reply.received, c.succeeds) << reply.error;
    if (c.succeeds) {
      EXPECT_EQ(reply.body, R"({"code":0})");
      EXPECT_EQ(site.RequestCount(), 1u);
    } else {
      // The handshake ended it: no request was ever sent, nor retried without checks.
      EXPECT_EQ(reply.body, "");
      EXPECT_NE(reply.error, "");
      // Stopping first means that no late request can still arrive after the count is read.
      site.Stop();
      EXPECT_EQ(site.RequestCount(), 0u);
    }
  }
}

} // namespace
} // namespace vexmoor
