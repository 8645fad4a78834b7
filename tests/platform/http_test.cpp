/*
 * Checks a blocking download function, which returns only a body, and the encoder that prepares
 * text for a request target. Most tests script a reply under an id, request the URL carrying that
 * id, then compare both the result and the raw request the server recorded. Errors have no channel
 * of their own: a failed connection or an unusable URL gives an empty string, while a transfer
 * that breaks off gives the bytes so far. The time-outs are shared by the whole process, so the
 * fixture sets them again after each test.
 */
#include "platform/http.h"

#include "site_server/site_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using site::Reply;
using site::Request;
using site::SiteServer;

// Ends in "id=" so that a test can append its text directly; the server picks the scripted reply
// by that id.
constexpr const char *kQuery = "/view?type=xml&appkey=0123456789abcdef&id=";

// Gives the complete request head, byte for byte. Comparing it with the raw request catches an
// added, missing or reordered header as well as a changed value.
std::string ExpectedHead(const std::string &target, const std::string &host) {
  return "GET " + target +
         " HTTP/1.0\r\n"
         "Host: " +
         host +
         "\r\n"
         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
         "Accept: */*\r\n"
         "\r\n";
}

class HttpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests talk to loopback only; a proxy from the environment would
    // sit between them and the server.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
  }
  // The first limit is for connecting, the second for silence during a transfer. Setting both here
  // keeps the short values of one test from reaching the next.
  void TearDown() override { SetHttpTimeoutsForTests(15s, 30s); }

  // The one request the server saw after a download; fails when not one.
  Request OnlyRequest() {
    EXPECT_TRUE(m_site.WaitForRequests(1, 10s));
    std::vector<Request> requests = m_site.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // A blank request lets the caller's checks fail normally; front() on an empty vector would be
    // undefined behaviour.
    return requests.empty() ? Request{} : requests.front();
  }

  SiteServer m_site;
};

TEST_F(HttpTest, SendsExactlyTheRequestLineAndThreeHeaders) {
  m_site.Script("170001", Reply::Xml("<info><play>5</play></info>"));
  EXPECT_EQ(HttpDownload(m_site.Url(std::string(kQuery) + "170001")),
            "<info><play>5</play></info>");
  Request request = OnlyRequest();
  EXPECT_EQ(request.raw, ExpectedHead(std::string(kQuery) + "170001", m_site.hostWithPort()));
  EXPECT_EQ(request.id, "170001");
}

// The view URL builder appends EncodeForRequestTarget of the AV text; what
// reaches the server must be exactly that, and the server must read back the
// AV text itself.
TEST_F(HttpTest, AvTextReachesTheServerAsBuilt) {
  struct Case {
    std::string avText;
    std::string onWire; // what follows "id=" in the request line
    std::string idOnSite;
  };
  // A percent sign goes out unchanged, so "%41" reaches the site as "A". An "&" ends the id early
  // and a "#" starts a fragment, which is not sent: "12#34" arrives as "12". The row that begins
  // with a zero byte needs its explicit length of 5, or the string would end at once.
  const Case cases[] = {
      {"170001", "170001", "170001"},
      {"", "", ""},
      {"12 34", "12%2034", "12 34"},
      {"../x", "../x", "../x"},
      {"a/./b/../c", "a/./b/../c", "a/./b/../c"},
      {"50%", "50%", "50%"},
      {"%41", "%41", "A"},
      {"1&id=2", "1&id=2", "1"},
      {"\xce\xde\xd0\xa7\x41\x56\xba\xc5", "%CE%DE%D0%A7AV%BA%C5",
       "\xce\xde\xd0\xa7\x41\x56\xba\xc5"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "\"<>\\^`{|}"},
      {std::string("\x00\x1f\x7f\x80\xff", 5), "%00%1F%7F%80%FF",
       std::string("\x00\x1f\x7f\x80\xff", 5)},
      {"'[]!$()*+,;=:@~?", "'[]!$()*+,;=:@~?", "'[]!$()*+,;=:@~?"},
      {"12#34", "12", "12"},
      {"#", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.onWire);
    // OnlyRequest() demands exactly one recorded request, so those of the previous case must go
    // first.
    m_site.ClearRequests();
    HttpDownload(m_site.Url(kQuery + EncodeForRequestTarget(c.avText)));
    Request request = OnlyRequest();
    EXPECT_EQ(request.requestLine, "GET " + std::string(kQuery) + c.onWire + " HTTP/1.0");
    EXPECT_EQ(request.id, c.idOnSite);
    EXPECT_EQ(request.headers.size(), 3u);
  }
}

TEST_F(HttpTest, LineBreaksInTheAvTextNeverMakeAHeader) {
  const std::string av = "1\r\nX-Injected: yes\r\n\r\nGET /other HTTP/1.0";
  // Built as the program builds it, and also handed over raw: both stay one line.
  for (const std::string &url :
       {m_site.Url(kQuery + EncodeForRequestTarget(av)), m_site.Url(kQuery + av)}) {
    m_site.ClearRequests();
    HttpDownload(url);
    Request request = OnlyRequest();
    EXPECT_EQ(request.requestLine,
              "GET " + std::string(kQuery) +
                  "1%0D%0AX-Injected:%20yes%0D%0A%0D%0AGET%20/other%20HTTP/1.0 HTTP/1.0");
    EXPECT_EQ(request.raw, ExpectedHead(request.target, m_site.hostWithPort()));
    // Decoding gives back the whole text with its line breaks, so it was carried as data and
    // nothing was cut off.
    EXPECT_EQ(request.id, av);
  }
}

TEST_F(HttpTest, PathIsSentAsIsAndAnEmptyPathAsSlash) {
  // Dot segments and "%2e" stay as written, as libcurl would otherwise tidy the path. A fragment
  // is dropped along with any "?" inside it, so "/view?id=1#x?y" becomes "/view?id=1".
  const std::pair<std::string, std::string> cases[] = {
      {"/a/../view/./x?q=%2e%2E", "/a/../view/./x?q=%2e%2E"},
      {"", "/"},
      {"?id=7", "/?id=7"},
      {"#frag", "/"},
      {"/view?id=1#x?y", "/view?id=1"},
  };
  for (const auto &[suffix, target] : cases) {
    SCOPED_TRACE(suffix);
    m_site.ClearRequests();
    HttpDownload(m_site.Url(suffix));
    EXPECT_EQ(OnlyRequest().raw, ExpectedHead(target, m_site.hostWithPort()));
  }
  // Credentials in the URL would add an Authorization header: they are dropped.
  m_site.ClearRequests();
  HttpDownload("http://user:secret@" + m_site.hostWithPort() + "/view?id=1");
  EXPECT_EQ(OnlyRequest().raw, ExpectedHead("/view?id=1", m_site.hostWithPort()));
}

// Whatever the status, the body is the result; a redirect is not followed.
TEST_F(HttpTest, BodyOfEveryReplyIsTheResult) {
  Reply noLength = Reply::Xml("<info>no length</info>");
  // With no length announced, the end of the connection marks the end of the body.
  noLength.contentLength = false;
  Reply chunked;
  chunked.headers = {"Transfer-Encoding: chunked"};
  chunked.contentLength = false;
  // The chunk framing is written out by hand: a size of 5, five bytes, then the closing chunk of
  // size 0. Only "hello" may be left in the result.
  chunked.body = "5\r\nhello\r\n0\r\n\r\n";
  Reply gzipLabelled = Reply::Xml("not really gzip");
  gzipLabelled.headers.push_back("Content-Encoding: gzip");
  Reply garbage;
  // A reply without a status line counts as all body, so even its blank line must come back and
  // not be taken for the end of a head.
  garbage.garbage = true;
  garbage.body = "\x16\x03\x01 this is no HTTP\r\n\r\nat all";
  Reply shortGarbage;
  shortGarbage.garbage = true;
  shortGarbage.body = "no";
  const std::pair<Reply, std::string> cases[] = {
      {Reply::Xml("<info/>"), "<info/>"},
      {Reply::Status("HTTP/1.0 404 Not Found", "<html>missing</html>"), "<html>missing</html>"},
      {Reply::Status("HTTP/1.1 500 Internal Server Error", "oops"), "oops"},
      {Reply::Redirect("HTTP/1.0 302 Found", "/view?id=elsewhere"),
       "<html><body>Moved to /view?id=elsewhere</body></html>"},
      {Reply::Redirect("HTTP/1.1 301 Moved Permanently", "http://127.0.0.2/x"),
       "<html><body>Moved to http://127.0.0.2/x</body></html>"},
      {Reply::Xml(""), ""},
      {noLength, "<info>no length</info>"},
      {chunked, "hello"},
      {gzipLabelled, "not really gzip"},
      {garbage, "\x16\x03\x01 this is no HTTP\r\n\r\nat all"},
      {shortGarbage, "no"},
  };
  // Would be the result if the first redirect were followed; the check for a single request would
  // fail as well.
  m_site.Script("elsewhere", Reply::Xml("followed"));
  for (const auto &[reply, expected] : cases) {
    SCOPED_TRACE(expected);
    m_site.ClearRequests();
    m_site.Script("1", reply);
    EXPECT_EQ(HttpDownload(m_site.Url("/view?id=1")), expected);
    EXPECT_EQ(OnlyRequest().id, "1");
  }
}

TEST_F(HttpTest, ResetInTheMiddleGivesTheBytesSoFar) {
  // Running numbers make the text differ along its length, so lost or shifted bytes show up. It is
  // longer than the largest cut of 150000.
  std::string body;
  for (int i = 0; body.size() < 200000; ++i)
    body += std::to_string(i) + ",";
  for (size_t cut : {size_t{0}, size_t{1}, size_t{1500}, size_t{150000}}) {
    SCOPED_TRACE(cut);
    Reply reply = Reply::Xml(body);
    reply.cutAfter = cut;
    m_site.Script("cut", reply);
    EXPECT_EQ(HttpDownload(m_site.Url("/view?id=cut")), body.substr(0, cut));
  }
}

TEST_F(HttpTest, SilenceEndsTheTransferWithTheBytesSoFar) {
  SetHttpTimeoutsForTests(5s, 300ms);
  Reply silent;
  silent.silent = true;
  Reply stalls = Reply::Xml("<info><play>12</play><title>never");
  // 21 bytes are exactly "<info><play>12</play>": 6 for each opening tag, 2 for the number and 7
  // for the closing tag.
  stalls.cutAfter = 21;
  // The connection stays open after the cut, so the 300 ms of silence must end the transfer, not a
  // close by the server.
  stalls.holdAfterCut = true;
  m_site.Script("silent", silent);
  m_site.Script("stalls", stalls);
  EXPECT_EQ(HttpDownload(m_site.Url("/view?id=silent")), "");
  EXPECT_EQ(HttpDownload(m_site.Url("/view?id=stalls")), "<info><play>12</play>");
  EXPECT_EQ(m_site.RequestCount(), 2u);
}

TEST_F(HttpTest, SlowButSteadyReplyIsReadWhole) {
  SetHttpTimeoutsForTests(5s, 5s);
  Reply slow = Reply::Xml("<info>late</info>");
  // The pause is far below the 5 s of silence allowed, so it must not cut the reply short.
  slow.delay = 300ms;
  m_site.Script("slow", slow);
  EXPECT_EQ(HttpDownload(m_site.Url("/view?id=slow")), "<info>late</info>");
}

// 16 MiB arrive whole; one byte more fails the download, so that an endless
// body ends instead of taking all memory.
TEST_F(HttpTest, SixteenMebibyteBodyArrivesWholeAndNoMore) {
  const std::string pattern = "0123456789abcdefghijklmnopqrstuvwxyz";
  Reply whole = Reply::Xml(pattern);
  whole.repeatBodyBytes = 16u << 20;
  m_site.Script("whole", whole);
  ByteSet body = HttpDownload(m_site.Url("/view?id=whole"));
  ASSERT_EQ(body.size(), 16u << 20);
  // Forty bytes reach past the 36 of the pattern and show that it starts over.
  EXPECT_EQ(body.substr(0, 40), "0123456789abcdefghijklmnopqrstuvwxyz0123");
  // The last four bytes start at offset 16777212, which is 24 modulo 36, so they must be "opqr".
  EXPECT_EQ(body.substr(body.size() - 4), pattern.substr(((16u << 20) - 4) % 36, 4));

  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "Content-Length over the bound" : "no length, endless");
    Reply big = Reply::Xml(pattern);
    // The first round announces 16777217 bytes, one too many. The second sends up to 1 GiB without
    // a length, so the bound must act while the body arrives. Both give an empty result, unlike a
    // broken transfer, which keeps its bytes.
    big.repeatBodyBytes = announced ? (16u << 20) + 1 : 1u << 30;
    big.contentLength = announced;
    m_site.Script("big", big);
    EXPECT_EQ(HttpDownload(m_site.Url("/view?id=big")), "");
  }
}

TEST_F(HttpTest, ConnectionIsClosedAfterEveryRequest) {
  // The server offers to keep the connection and keeps its side open after
  // a complete reply; only the client's close ends the connection.
  Reply held = Reply::Xml("<info>whole</info>");
  held.headers.push_back("Connection: keep-alive");
  // The cut falls after the last byte: the reply is complete, and the server then just holds the
  // connection open.
  held.cutAfter = held.body.size();
  held.holdAfterCut = true;
  m_site.Script("held", held);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HttpDownload(m_site.Url("/view?id=held")), "<info>whole</info>");
    EXPECT_TRUE(m_site.WaitUntilIdle(10s));
  }
  EXPECT_EQ(m_site.RequestCount(), 3u);
}

TEST_F(HttpTest, NoRequestForAnEmptyOrUnsplittableUrl) {
  const std::string hostPort = m_site.hostWithPort();
  // These lack a scheme or a host, name a scheme other than http, or have a port that is too large
  // or not a number, an unclosed bracket or a space in the host. The substr call takes the host
  // without its port, so that 99999 can be put in its place.
  const std::string urls[] = {
      "",
      "#",
      "http://",
      "http:///view",
      "view?id=1",
      hostPort + "/view?id=1",
      "//" + hostPort + "/view",
      "ftp://" + hostPort + "/view",
      "https://" + hostPort + "/view",
      "gopher://" + hostPort + "/view",
      "http://" + hostPort.substr(0, hostPort.find(':')) + ":99999/view",
      "http://127.0.0.1:port/view",
      "http://[::1/view",
      "http://exa mple.com/view",
  };
  for (const std::string &url : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(HttpDownload(url), "");
  }
  // A last, valid request shows that none of the others reached the server.
  HttpDownload(m_site.Url("/view?id=last"));
  EXPECT_EQ(OnlyRequest().id, "last");
}

// A TCP socket bound to a port of 127.0.0.1 that the system picks, written
// to `address`; -1 on failure.
int BindLoopback(sockaddr_in &address) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // With the port left at zero bind picks one, and getsockname must come second to write the
  // chosen port into `address`.
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(HttpTest, RefusedConnectionGivesEmptyResult) {
  // A bound socket that does not listen holds its port and refuses connections.
  sockaddr_in address{};
  const int fd = BindLoopback(address);
  ASSERT_GE(fd, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/view";
  EXPECT_EQ(HttpDownload(url), "");
  // Closed only after the download, because a port given up earlier could be taken by another
  // process that does answer.
  close(fd);

  m_site.Stop();
  EXPECT_EQ(HttpDownload(m_site.Url("/view?id=1")), "");
}

TEST_F(HttpTest, ConnectTimeOutEndsAConnectThatHangs) {
  // A listener whose backlog is full and that never accepts: further SYNs
  // are dropped, so a connect hangs until its time-out.
  sockaddr_in address{};
  const int fd = BindLoopback(address);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(listen(fd, 0), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a blocking connect would hang the test itself once the backlog is
    // full. The result of connect is not checked, as such a call normally reports that it is still
    // in progress.
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
    fillers.push_back(filler);
  }
  SetHttpTimeoutsForTests(500ms, 30s);
  EXPECT_EQ(HttpDownload("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"), "");
  for (int filler : fillers)
    close(filler);
  close(fd);
}

TEST_F(HttpTest, PortEightyIsTheDefaultAndLeftOutOfTheHost) {
  std::unique_ptr<SiteServer> site;
  try {
    // Binding port 80 can fail for want of rights or because it is in use; the constructor then
    // throws and the test is skipped, not failed.
    site = std::make_unique<SiteServer>(80);
  } catch (const std::exception &) {
    GTEST_SKIP() << "port 80 on 127.0.0.1 is not available";
  }
  site->SetDefault(Reply::Xml("eighty"));
  EXPECT_EQ(HttpDownload("http://127.0.0.1/view?id=80"), "eighty");
  ASSERT_TRUE(site->WaitForRequests(1, 10s));
  EXPECT_EQ(site->Requests()[0].raw, ExpectedHead("/view?id=80", "127.0.0.1"));
  // A scheme in capitals and a port that is spelled out must work just the same.
  EXPECT_EQ(HttpDownload("HTTP://127.0.0.1:80/view?id=80"), "eighty");
}

TEST(EncodeForRequestTargetTest, EncodesExactlyTheBytesThatMayNotStandInATarget) {
  std::string expected;
  std::string all;
  // The counter is an int, since a char could not reach 256 to end the loop and, where signed,
  // would be negative from 0x80 on, upsetting the comparisons below.
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    all.push_back(c);
    bool unsafe = byte <= 0x20 || byte >= 0x7F ||
                  std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
    if (unsafe) {
      // Room for the percent sign, two digits and the terminating zero: byte 10 becomes "%0A".
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", byte);
      expected += hex;
    } else {
      expected.push_back(c);
    }
  }
  EXPECT_EQ(EncodeForRequestTarget(all), expected);
  EXPECT_EQ(EncodeForRequestTarget("a&b%20#c"), "a&b%20#c");
  EXPECT_EQ(EncodeForRequestTarget(""), "");
  // Since "%" is left alone, encoding a second time changes nothing. Text that is already encoded
  // can therefore be passed through again.
  EXPECT_EQ(EncodeForRequestTarget(EncodeForRequestTarget("\xd6\xd0 x")), "%D6%D0%20x");
}

} // namespace
} // namespace vexmoor
