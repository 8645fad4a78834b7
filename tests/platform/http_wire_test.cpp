// The client's requests byte for byte against libcurl's own for the same
// URL, what the cookie engine and a proxy still see, and bodies whole
// however a reply frames them.

#include "platform/http_client.h"

#include "site_server/site_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexmoor {
namespace {

using site::Reply;
using site::SiteServer;

// The framing fields stay at their defaults here; a test that needs another framing changes them
// on the returned reply.
Reply Http11(std::string body) {
  Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.body = std::move(body);
  return reply;
}

// libcurl takes any return other than the full byte count as a write error and aborts the
// transfer; with no callback at all it would print the body to standard output.
size_t Discard(char *, size_t size, size_t count, void *) { return size * count; }

// No proxy variable for a test's length; those set are put back after it.
class WithoutProxies {
public:
  WithoutProxies() {
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      // Copied into a string before unsetenv, because the pointer from getenv need not survive a
      // change of the environment. An empty optional keeps "was not set" apart from "was set to
      // nothing".
      const char *value = std::getenv(name);
      m_saved.emplace_back(name,
                           value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // A variable that was unset before is unset again, so an http_proxy that a test sets for itself
  // also disappears here.
  ~WithoutProxies() {
    for (const auto &[name, value] : m_saved)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }

private:
  // The names are string literals, so the bare pointers stay valid.
  std::vector<std::pair<const char *, std::optional<std::string>>> m_saved;
};

class HttpWireTest : public ::testing::Test {
protected:
  // Declared before m_site, so the variables are gone before the server starts and come back only
  // after it has been destroyed.
  WithoutProxies m_withoutProxies;
  SiteServer m_site;
};

// Each URL is sent twice, first by a bare libcurl handle and then by HttpClient, and the two raw
// requests must be equal. Where a request line is given, it also pins what libcurl itself makes of
// the URL.
TEST_F(HttpWireTest, RequestsAreLibcurlsOwnForTheWholeUrl) {
  // The single connection expected at the end depends on this.
  m_site.SetKeepAlive(true);
  m_site.SetDefault(Http11("{}"));
  struct Case {
    const char *target;
    bool post;
    const char *requestLine; // nullptr: whatever libcurl makes of it
  };
  // Dot segments are resolved before sending, so /a/./b/../c becomes /a/c, and a fragment such as
  // #part is not sent at all.
  const Case cases[] = {
      {"/medialist/gateway/base/resource/infos?resources=170001:2,170002:2", false,
       "GET /medialist/gateway/base/resource/infos?resources=170001:2,170002:2 HTTP/1.1"},
      {"/x/space/wbi/arc/search?mid=1&keyword=%E7%8C%AB&w_rid=ab;c=d@e!$'()*+~&wts=1", false,
       "GET /x/space/wbi/arc/search?mid=1&keyword=%E7%8C%AB&w_rid=ab;c=d@e!$'()*+~&wts=1 HTTP/1.1"},
      {"/?a=1", false, "GET /?a=1 HTTP/1.1"},
      {"/p?", false, nullptr},
      {"/a/./b/../c?x=1", false, "GET /a/c?x=1 HTTP/1.1"},
      {"/.hidden/x?y=1", false, nullptr},
      {"/p?x=1#part", false, "GET /p?x=1 HTTP/1.1"},
      {"/p?context[ts]=1&q=\"<>\"", false, nullptr},
      {"/p?t=\xe7\x8c\xab", false, nullptr},
      {"/p", false, "GET /p HTTP/1.1"},
      {"/ticket?key_id=ec02&ts=1", true, "POST /ticket?key_id=ec02&ts=1 HTTP/1.1"},
  };
  HttpOptions options;
  options.headers = {"User-Agent: tester/1", "Accept: application/json"};
  HttpClient client(options);
  CURL *curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  curl_slist *headers = nullptr;
  for (const std::string &line : options.headers)
    headers = curl_slist_append(headers, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl_easy_setopt is variadic and reads a long here, hence the cast and the L suffixes below.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    const std::string url = m_site.Url(c.target);
    // Leaves exactly two requests per case: index 0 is libcurl's, index 1 the client's.
    m_site.ClearRequests();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (c.post) {
      // libcurl keeps this pointer without copying the data, which is fine for a literal. The
      // handle is reused, so the method has to be set again for each case.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 2L);
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    const HttpReply reply = c.post ? client.Post(url, "{}") : client.Get(url);
    ASSERT_TRUE(reply.Ok()) << reply.detail;
    const std::vector<site::Request> requests = m_site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].raw, requests[0].raw);
    if (c.requestLine != nullptr) {
      EXPECT_EQ(requests[1].requestLine, c.requestLine);
    }
  }
  // The handle only points to the list, so it is freed after the last transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // All eleven requests of the client, the POST included, share one connection.
  EXPECT_EQ(client.ConnectionsOpened(), 1);
}

TEST_F(HttpWireTest, CookiesFollowThePathWhateverTheQuery) {
  Reply setting = Http11("{}");
  setting.headers = {"Set-Cookie: here=1"}; // no Path: that of the request's directory
  m_site.Script("set", setting);
  m_site.SetDefault(Http11("{}"));
  HttpOptions options;
  options.cookies = true;
  HttpClient client(options);
  // A cookie file line: host, subdomain flag, path, secure flag, expiry (0 for a session cookie),
  // name and value.
  client.AddCookie("127.0.0.1\tFALSE\t/x\tFALSE\t0\tscoped\tyes");
  ASSERT_TRUE(client.Get(m_site.Url("/x/y/z?id=set&n=1")).Ok());
  // "here" was set by /x/y/z and so belongs to /x/y: it goes to /x/y/w but not to /x/other.
  // "scoped" belongs to /x and goes to both, while /w gets neither.
  for (const char *target : {"/x/y/w?q=1,2", "/x/other?q=1,2", "/w?q=1,2"})
    ASSERT_TRUE(client.Get(m_site.Url(target)).Ok());
  const std::vector<site::Request> requests = m_site.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].Cookie("scoped"), "yes");
  EXPECT_EQ(requests[1].Cookie("here"), "1");
  EXPECT_EQ(requests[2].Cookie("scoped"), "yes");
  EXPECT_EQ(requests[2].Cookie("here"), std::nullopt);
  EXPECT_EQ(requests[3].Header("Cookie"), "");
}

TEST_F(HttpWireTest, AProxyIsSentTheWholeUrl) {
  m_site.SetDefault(Http11("proxied"));
  // Set before the client exists; m_withoutProxies removes it after the test.
  setenv("http_proxy", m_site.Url("").c_str(), 1);
  HttpClient client(HttpOptions{});
  // Names under .invalid never resolve, so an answer can only have come through the proxy. The
  // request line must then carry the absolute URL, and Host the target rather than the proxy.
  const HttpReply reply = client.Get("http://video.example.invalid/p/q?resources=1:2,3:2");
  ASSERT_TRUE(reply.Ok()) << reply.detail;
  EXPECT_EQ(reply.body, "proxied");
  ASSERT_EQ(m_site.RequestCount(), 1u);
  const site::Request request = m_site.Requests()[0];
  EXPECT_EQ(request.requestLine, "GET http://video.example.invalid/p/q?resources=1:2,3:2 HTTP/1.1");
  EXPECT_EQ(request.Header("Host"), "video.example.invalid");
}

// Writes each piece as its length in hex, CRLF, the data and CRLF, then a zero-length chunk as the
// end; 7000 bytes are announced as 1b58. An empty body gives the end chunk alone. The piece must
// be above 0, or the loop would not advance.
std::string Chunked(const std::string &body, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(HttpWireTest, BodiesComeWholeHoweverTheyAreFramed) {
  std::string large;
  // Numbered records up to at least 3 MiB, so a lost, repeated or swapped piece changes the text.
  for (int i = 0; large.size() < (3u << 20); ++i)
    large += "{\"id\":" + std::to_string(i) + ",\"type\":2},";
  const std::string small = "{\"code\":0}";
  struct Case {
    const char *name;
    Reply reply;
    bool keepPartial;
    HttpError error;
    std::string body;
  };
  Reply chunked = Http11(Chunked(large, 7000));
  // The chunks frame the body themselves, so no length is announced beside them.
  chunked.contentLength = false;
  chunked.headers = {"Transfer-Encoding: chunked"};
  Reply cut = Http11(large);
  // The connection ends after 5000 bytes of the body. The client must report kCut and hand over
  // those bytes only if keepPartialBody is set.
  cut.cutAfter = 5000;
  Reply unannounced = Http11(large);
  unannounced.statusLine = "HTTP/1.0 200 OK";
  unannounced.contentLength = false; // ends with the connection
  const Case cases[] = {
      {"small", Http11(small), false, HttpError::kNone, small},
      {"beyond-the-reserve", Http11(large), false, HttpError::kNone, large},
      {"chunked", chunked, false, HttpError::kNone, large},
      {"unannounced", unannounced, false, HttpError::kNone, large},
      {"cut", cut, false, HttpError::kCut, ""},
      {"cut-kept", cut, true, HttpError::kCut, large.substr(0, 5000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_site.Script(c.name, c.reply);
    HttpOptions options;
    options.keepPartialBody = c.keepPartial;
    HttpClient client(options);
    const HttpReply reply = client.Get(m_site.Url("/x?id=") + c.name);
    EXPECT_EQ(reply.error, c.error) << reply.detail;
    EXPECT_EQ(reply.body.size(), c.body.size());
    // EXPECT_EQ on the strings would print megabytes on a mismatch; the size check above gives the
    // readable figure.
    EXPECT_TRUE(reply.body == c.body);
  }
}

} // namespace
} // namespace vexmoor
