/*
 * Drives the scripted test server over real loopback sockets and checks both sides of it: the
 * request it records and the bytes it sends back. A test sets replies first, then connects a raw
 * client, sends a request head and reads until the connection ends, and only then looks at the
 * server's records. Replies come from a script for the id, then the handler, then the default.
 * Further tests cover cut replies, stopping with clients still connected, keep-alive and percent
 * decoding. The constructor picks a free port unless given one, so tests ask the server for its
 * port.
 */
#include "site_server/site_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vexmoor::site {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Pair;

// A plain socket client, so the server is tested apart from the HTTP client.
class RawClient {
public:
  // A failed connect is kept in a flag rather than reported, because one test expects the refusal
  // once the server has stopped.
  explicit RawClient(uint16_t port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(m_fd); }
  RawClient(const RawClient &) = delete;
  RawClient &operator=(const RawClient &) = delete;

  bool connected() const { return m_connected; }
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program. ASSERT_EQ returns from this method only, not from the calling
  // test.
  void Send(std::string_view bytes) {
    ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Everything until the server closes (or resets) the connection.
  std::string ReadAll() {
    std::string data;
    char buffer[4096];
    while (true) {
      // Waits at most 20 seconds for each piece, so a server that neither answers nor closes
      // cannot hang the test. A timeout, a close and a reset all end the loop, and what came
      // before is returned.
      pollfd fd = {m_fd, POLLIN, 0};
      if (poll(&fd, 1, 20000) <= 0)
        break;
      ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      data.append(buffer, static_cast<size_t>(n));
    }
    return data;
  }

private:
  int m_fd = -1;
  bool m_connected = false;
};

TEST(SiteServerTest, ParsesWhatTheClientSent) {
  SiteServer server;
  server.Script("a b", Reply::Xml("<x/>"));
  RawClient client(server.port());
  ASSERT_TRUE(client.connected());
  // Deliberately uneven input: bare \n and \r\n line ends, spaces around a header value, an empty
  // header and id given twice. The first id counts and is decoded, so "a%20b" matches the script
  // for "a b".
  const std::string head = "GET /view?type=xml&id=a%20b&id=2 HTTP/1.0\nHost:  h \r\nX-Empty:\n\n";
  client.Send(head);
  EXPECT_EQ(client.ReadAll(), "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\n"
                              "Content-Length: 4\r\n\r\n<x/>");
  ASSERT_EQ(server.RequestCount(), 1u);
  const Request request = server.Requests()[0];
  // raw, target and query keep the bytes as sent; only id and the values looked up are decoded.
  EXPECT_EQ(request.raw, head);
  EXPECT_EQ(request.requestLine, "GET /view?type=xml&id=a%20b&id=2 HTTP/1.0");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/view?type=xml&id=a%20b&id=2");
  EXPECT_EQ(request.version, "HTTP/1.0");
  EXPECT_EQ(request.path, "/view");
  EXPECT_EQ(request.query, "type=xml&id=a%20b&id=2");
  EXPECT_TRUE(request.hasId);
  EXPECT_EQ(request.id, "a b");
  EXPECT_EQ(request.QueryValue("type"), "xml");
  EXPECT_EQ(request.QueryValue("appkey"), std::nullopt);
  EXPECT_EQ(request.Header("host"), "h");
  EXPECT_THAT(request.headers, ElementsAre(Pair("Host", "h"), Pair("X-Empty", "")));
}

TEST(SiteServerTest, ScriptBeatsHandlerBeatsDefault) {
  SiteServer server;
  // Each call opens its own connection and returns just the body, the part after the first blank
  // line; the 4 skips "\r\n\r\n".
  auto get = [&](const std::string &target) {
    RawClient client(server.port());
    client.Send("GET " + target + " HTTP/1.0\r\n\r\n");
    std::string reply = client.ReadAll();
    return reply.substr(reply.find("\r\n\r\n") + 4);
  };
  EXPECT_EQ(get("/view?id=1"), "<html><body>Not Found</body></html>");
  server.SetDefault(Reply::Xml("default"));
  EXPECT_EQ(get("/view?id=1"), "default");
  server.SetHandler([](const Request &request) { return Reply::Xml("handled " + request.path); });
  EXPECT_EQ(get("/view?id=1"), "handled /view");
  EXPECT_EQ(get("/other"), "handled /other");
  server.Script("1", Reply::Xml("scripted"));
  EXPECT_EQ(get("/view?id=1"), "scripted");
  EXPECT_EQ(get("/view?id=2"), "handled /view");
  // Six calls to get, six records: requests count whichever source answered them.
  EXPECT_EQ(server.RequestCount(), 6u);
}

TEST(SiteServerTest, RepeatedBodyAndCutAreExact) {
  SiteServer server;
  Reply reply = Reply::Xml("abc");
  // The body "abc" is repeated until it fills 100000 bytes, but sending stops after 70001 of them.
  // Content-Length still announces the full size, so a client can tell that the reply was cut.
  reply.repeatBodyBytes = 100000;
  reply.cutAfter = 70001;
  server.SetDefault(reply);
  RawClient client(server.port());
  client.Send("GET / HTTP/1.0\r\n\r\n");
  std::string data = client.ReadAll();
  ASSERT_NE(data.find("Content-Length: 100000\r\n"), std::string::npos);
  std::string body = data.substr(data.find("\r\n\r\n") + 4);
  ASSERT_EQ(body.size(), 70001u);
  // The pattern runs on without a break: the last byte, at index 70000, is "abc"[1], a 'b'.
  for (size_t i = 0; i < body.size(); ++i)
    ASSERT_EQ(body[i], "abc"[i % 3]) << i;
}

TEST(SiteServerTest, StopEndsClientsThatNeverSendOrNeverGetAnAnswer) {
  SiteServer server;
  Reply silent;
  silent.silent = true;
  server.Script("s", silent);
  Reply slow = Reply::Xml("late");
  // An hour's delay means the test can finish in time only if Stop interrupts the wait.
  slow.delay = 1h;
  server.Script("slow", slow);
  RawClient mute(server.port());
  RawClient half(server.port());
  half.Send("GET /view?id=1 HTTP/1.0\r\nHost: x\r\n"); // no blank line yet
  RawClient waiting(server.port());
  waiting.Send("GET /view?id=s HTTP/1.0\r\n\r\n");
  RawClient delayed(server.port());
  delayed.Send("GET /view?id=slow HTTP/1.0\r\n\r\n");
  // Only the silent and the delayed request are complete, hence 2. Waiting for both makes sure
  // that Stop meets them already recorded, not still on their way.
  ASSERT_TRUE(server.WaitForRequests(2, 10s));
  server.Stop();
  EXPECT_EQ(server.RequestCount(), 2u) << "an incomplete request is not recorded";
  EXPECT_EQ(waiting.ReadAll(), "");
  EXPECT_EQ(delayed.ReadAll(), "");
  EXPECT_FALSE(RawClient(server.port()).connected()) << "no longer listening";
  server.Stop(); // a second stop does nothing
}

TEST(SiteServerTest, NamesItselfAndHoldsItsPort) {
  SiteServer server;
  EXPECT_NE(server.port(), 0);
  EXPECT_EQ(server.hostWithPort(), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(server.Url("/view?id=1"),
            "http://127.0.0.1:" + std::to_string(server.port()) + "/view?id=1");
  // A second server asks for the port the first one still listens on, so its constructor must
  // throw.
  EXPECT_THROW(SiteServer{server.port()}, std::system_error) << "the port is taken";
}

TEST(PercentDecodeTest, DecodesValidEscapesOnly) {
  // Hex digits may be in either case. '+' stays a plus, not a space, and a '%' without two hex
  // digits after it stays as it is.
  EXPECT_EQ(PercentDecode("%41%62%e4%B8%ad+%"), "Ab\xe4\xb8\xad+%");
  EXPECT_EQ(PercentDecode("%4"), "%4");
  // "%zz" is no escape and stays. The next '%' is followed by "%4", so it stays as well, and "%41"
  // then gives 'A'.
  EXPECT_EQ(PercentDecode("%zz%%41"), "%zz%A");
}

} // namespace
} // namespace vexmoor::site

namespace vexmoor::site {
namespace {

TEST(SiteServerTest, KeptAliveConnectionServesRequestsInTurn) {
  SiteServer server;
  server.SetKeepAlive(true);
  server.SetHandler([](const Request &request) {
    Reply reply = Reply::Status("HTTP/1.1 200 OK", "body of " + request.path);
    // Closing after /last gives ReadAll its end of stream; the connection would otherwise stay
    // open for more requests.
    if (request.path == "/last")
      reply.headers.push_back("Connection: close");
    return reply;
  });
  RawClient client(server.port());
  // Two heads in one send: the second waits its turn.
  client.Send("GET /a HTTP/1.1\r\nCookie: buvid3=x1; b_nut=17\r\n\r\n"
              "HEAD /b HTTP/1.1\r\n\r\nGET /last HTTP/1.1\r\n\r\n");
  const std::string replies = client.ReadAll();
  // "body of /a" is 10 bytes, and the next status line must follow it directly, so nothing stray
  // is sent between replies.
  EXPECT_NE(replies.find("Content-Length: 10\r\n\r\nbody of /aHTTP/1.1 200 OK"), std::string::npos)
      << replies;
  EXPECT_NE(replies.find("Content-Length: 10\r\n\r\nHTTP/1.1 200 OK"), std::string::npos)
      << "HEAD: the length, no body";
  EXPECT_TRUE(replies.ends_with("body of /last"));
  const std::vector<Request> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(server.AcceptedConnections(), 1u);
  // Connections are numbered from 1, and the third request still came over the first.
  EXPECT_EQ(requests[2].connection, 1u);
  EXPECT_LE(requests[0].arrivedAt, requests[2].arrivedAt);
  EXPECT_EQ(requests[0].Cookie("buvid3"), "x1");
  EXPECT_EQ(requests[0].Cookie("b_nut"), "17");
  // Cookie names must match whole: "buvid" does not find "buvid3".
  EXPECT_EQ(requests[0].Cookie("buvid"), std::nullopt);
  EXPECT_EQ(requests[1].method, "HEAD");
}

TEST(SiteServerTest, WithoutKeepAliveEachConnectionServesOne) {
  SiteServer server;
  server.SetDefault(Reply::Status("HTTP/1.1 200 OK", "x"));
  RawClient client(server.port());
  client.Send("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(client.ReadAll().ends_with("\r\n\r\nx"));
  RawClient other(server.port());
  other.Send("GET /c HTTP/1.1\r\n\r\n");
  // Reading to the end waits until the server has dealt with /c, so the counts below are not taken
  // too early.
  other.ReadAll();
  // /a and /c. The second head on the first connection, /b, is not served and not counted.
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.AcceptedConnections(), 2u);
}

} // namespace
} // namespace vexmoor::site
