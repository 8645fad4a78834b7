/*
 * Runs an HTTP client against servers on the loopback address and checks its replies, its typed
 * errors and the exact bytes it sends. A scriptable site server plays the far end in most tests,
 * and a hand-written socket server covers a body that drips in without end. The fixture clears
 * proxy and certificate variables first, because they are process-wide and would change where
 * requests go or whom the client trusts. Each test sets its options before it builds a client,
 * sends requests, then compares the reply with what the server recorded.
 */
#include "platform/http_client.h"

#include "site_server/site_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using site::Reply;
using site::SiteServer;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

Reply Http11(std::string body) {
  Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  reply.body = std::move(body);
  return reply;
}

std::string Gzip(std::string_view data) {
  z_stream stream{};
  // In zlib's window argument 15 is the largest window, and adding 16 asks for a gzip header and
  // trailer instead of the zlib ones, which is what "Content-Encoding: gzip" announces.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The buffer has the worst-case size, so a single deflate call with Z_FINISH can take all the
  // input and must report Z_STREAM_END. A smaller buffer would need a loop.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts the worst-case buffer down to the bytes really produced; without it the body would end in
  // stray zero bytes.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Answers one connection with a head, then one body byte every `every`,
// never reaching the announced length: no gap is ever long enough for the
// idle time-out.
class Trickler {
public:
  explicit Trickler(std::chrono::milliseconds every) : m_every(every) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one; getsockname below reads it back
    // for Url().
    EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listen, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once the socket listens and the port is known, because Serve() uses the
    // descriptor at once.
    m_thread = std::thread([this] { Serve(); });
  }
  // The order matters: the flag lets Serve() leave its loops, the join waits for that, and only
  // then may the descriptor it polls be closed. The wait is about 50 ms before a connection and
  // about one byte interval during the trickle.
  ~Trickler() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x"; }

private:
  void Serve() {
    pollfd waiting{m_listen, POLLIN, 0};
    // poll returns 0 when 50 ms pass without a connection, so the flag is looked at again each
    // time. Blocking in accept instead would hang the destructor when no client ever connects.
    while (!m_stop && ::poll(&waiting, 1, 50) == 0) {
    }
    if (m_stop)
      return;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    char buffer[4096];
    (void)::recv(fd, buffer, sizeof buffer, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return.
    // Without it SIGPIPE would end the whole test program.
    bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    while (open && !m_stop) {
      std::this_thread::sleep_for(m_every);
      open = ::send(fd, "x", 1, MSG_NOSIGNAL) == 1;
    }
    ::close(fd);
  }

  std::chrono::milliseconds m_every;
  int m_listen = -1;
  std::uint16_t m_port = 0;
  // Atomic because the destroying thread writes it while the serving thread reads it.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class HttpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"})
      unsetenv(name);
  }
  // Some tests point this variable at the test authority; left set, it would make a later test
  // trust that authority too.
  void TearDown() override { unsetenv("CURL_CA_BUNDLE"); }
  SiteServer m_site;
};

TEST_F(HttpClientTest, OneKeptConnectionServesManyRequestsOverTls) {
  const auto &certificates = testing::TestCertificates::Get();
  ASSERT_TRUE(certificates.ok()) << certificates.Log();
  m_site.EnableTls(certificates.File("local.pem"), certificates.File("local.key"));
  m_site.SetKeepAlive(true);
  m_site.SetDefault(Http11(R"({"code":0})"));
  // Makes the client accept the server's certificate, which the test authority vouches for.
  // FailuresAreTypedAndKeptApartFromTheirDetail leaves this out and expects a TLS error.
  setenv("CURL_CA_BUNDLE", certificates.File("ca.pem").c_str(), 1);
  HttpOptions options;
  options.version = HttpOptions::Version::kHttp2; // offered; the server speaks 1.1
  HttpClient client(options);
  for (int i = 0; i < 20; ++i) {
    const HttpReply reply = client.Get(m_site.Url("/x?aid=" + std::to_string(i)));
    ASSERT_TRUE(reply.Ok()) << reply.detail;
    EXPECT_EQ(reply.body, R"({"code":0})");
  }
  // A pause between rounds does not lose the connection.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(client.Get(m_site.Url("/x?aid=after")).Ok());
  // Twenty requests in the loop and one after the pause make 21, all over the one connection that
  // both sides count.
  EXPECT_EQ(m_site.RequestCount(), 21u);
  EXPECT_EQ(m_site.AcceptedConnections(), 1u);
  EXPECT_EQ(client.ConnectionsOpened(), 1);
}

TEST_F(HttpClientTest, WholeRequestBoundEndsATrickle) {
  Trickler trickler(100ms);
  HttpOptions options;
  // A byte every 100 ms keeps the 500 ms idle limit from running out, so only the 1500 ms bound on
  // the whole request can end this transfer.
  options.idleTimeout = 500ms;
  options.totalTimeout = 1500ms;
  HttpClient client(options);
  const auto start = Clock::now();
  const HttpReply reply = client.Get(trickler.Url());
  const auto took = Clock::now() - start;
  EXPECT_EQ(reply.error, HttpError::kTimeout) << reply.detail;
  EXPECT_EQ(reply.body, "") << "a failure keeps no part of the body unless asked";
  // Without the bound the 100 000 bytes would take almost three hours.
  EXPECT_GE(took, 1400ms);
  // The lower bound leaves 100 ms of tolerance under 1500 ms and still rules out an end by the
  // idle limit; the upper one is wide for slow machines.
  EXPECT_LT(took, 10s);
}

TEST_F(HttpClientTest, CancelEndsASilentRequestWithinASecond) {
  Reply silent;
  silent.silent = true;
  m_site.SetDefault(silent);
  HttpClient client(HttpOptions{});
  Clock::time_point cancelledAt;
  std::thread canceller([&] {
    // Waits until the server has the request, so that Cancel() hits a transfer under way and not
    // one that has yet to start.
    m_site.WaitForRequests(1, 5s);
    cancelledAt = Clock::now();
    client.Cancel();
  });
  const HttpReply reply = client.Get(m_site.Url("/silent"));
  const auto returnedAt = Clock::now();
  // The join must come before cancelledAt is read, since the other thread writes it without a
  // lock.
  canceller.join();
  EXPECT_EQ(reply.error, HttpError::kCancelled);
  EXPECT_LT(returnedAt - cancelledAt, 1s);
  EXPECT_EQ(client.Get(m_site.Url("/again")).error, HttpError::kCancelled)
      << "cancelled until told otherwise";
  client.ResetCancel();
  m_site.SetDefault(Http11("back"));
  EXPECT_EQ(client.Get(m_site.Url("/again")).body, "back");
}

TEST_F(HttpClientTest, FailuresAreTypedAndKeptApartFromTheirDetail) {
  const auto &certificates = testing::TestCertificates::Get();
  ASSERT_TRUE(certificates.ok()) << certificates.Log();
  SiteServer tls;
  tls.EnableTls(certificates.File("local.pem"), certificates.File("local.key"));
  tls.SetDefault(Http11("{}"));

  // The body of 1024 bytes is over the 512 that the small client below allows.
  Reply announced = Http11(std::string(1024, 'x'));
  // 17 MiB of zeros shrink to roughly 17 KB, so a limit counted on the received bytes would let
  // this body through.
  Reply bomb = Http11(Gzip(std::string(17u << 20, '\0')));
  bomb.headers.push_back("Content-Encoding: gzip");
  m_site.Script("announced", announced);
  m_site.Script("bomb", bomb);
  m_site.Script("redirect", Reply::Redirect("HTTP/1.1 302 Found", "http://127.0.0.1:1/"));

  HttpOptions small;
  small.maxBody = 512;
  HttpClient smallClient(small);
  EXPECT_EQ(smallClient.Get(m_site.Url("/x?id=announced")).error, HttpError::kTooLarge);

  HttpOptions decoding;
  decoding.acceptEncoding = true;
  HttpClient client(decoding);
  const HttpReply bombReply = client.Get(m_site.Url("/x?id=bomb"));
  EXPECT_EQ(bombReply.error, HttpError::kTooLarge) << "counted after decoding";
  EXPECT_EQ(bombReply.body, "");

  const HttpReply redirect = client.Get(m_site.Url("/x?id=redirect"));
  EXPECT_TRUE(redirect.Ok()) << "a redirect is a reply, not followed";
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.Header("location"), "http://127.0.0.1:1/");

  EXPECT_EQ(client.Get("ftp://127.0.0.1/x").error, HttpError::kBadUrl);
  // Nothing in this test names the test authority as trusted, so the handshake fails. No HTTP
  // reply is read, hence the status of 0.
  const HttpReply untrusted = client.Get(tls.Url("/x"));
  EXPECT_EQ(untrusted.error, HttpError::kTls) << untrusted.detail;
  EXPECT_EQ(untrusted.status, 0);
  tls.Stop();
  EXPECT_EQ(tls.RequestCount(), 0u) << "never retried without the check";
  m_site.Stop();
  const HttpReply refused = client.Get(m_site.Url("/x"));
  EXPECT_EQ(refused.error, HttpError::kConnect);
  EXPECT_EQ(refused.detail, "connection refused");
}

TEST_F(HttpClientTest, OptionsSetTheVersionAndReplaceLibcurlsHeaders) {
  m_site.SetDefault(Http11("ok"));
  HttpOptions options;
  options.version = HttpOptions::Version::kHttp10;
  // A name with nothing after the colon tells libcurl to drop its own header of that name, so the
  // raw request below has no Accept line.
  options.headers = {"User-Agent: tester/1", "Accept:", "X-One: 1"};
  HttpClient client(options);
  EXPECT_TRUE(client.Get(m_site.Url("/a"), {"X-Two: 2"}).Ok());
  EXPECT_TRUE(client.Head(m_site.Url("/b")).Ok());
  const std::vector<site::Request> requests = m_site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "GET /a HTTP/1.0");
  EXPECT_EQ(requests[0].raw, "GET /a HTTP/1.0\r\nHost: " + m_site.hostWithPort() +
                                 "\r\nUser-Agent: tester/1\r\nX-One: 1\r\nX-Two: 2\r\n\r\n");
  EXPECT_EQ(requests[1].requestLine, "HEAD /b HTTP/1.0");
  EXPECT_EQ(requests[1].Header("X-Two"), "") << "extra headers are for one request";
}

TEST_F(HttpClientTest, CookiesAreSentAndTheLoadedFileIsNeverWritten) {
  testing::TempDir dir;
  const std::string file = dir.File("cookies.txt");
  // "#HttpOnly_" in front of a host marks a cookie and not a comment, so bili_jct must be sent as
  // well. An expiry of 0 makes a session cookie, which must still be loaded.
  const std::string content = "# Netscape HTTP Cookie File\n"
                              "127.0.0.1\tFALSE\t/\tFALSE\t0\tSESSDATA\tsecret-value\n"
                              "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tbili_jct\ttoken\n"
                              ".other.example\tTRUE\t/\tFALSE\t0\telsewhere\tno\n";
  std::ofstream(file, std::ios::binary) << content;
  const auto written = std::filesystem::last_write_time(file);

  Reply setting = Http11("{}");
  setting.headers.push_back("Set-Cookie: b_nut=1700000000; Path=/");
  m_site.SetDefault(setting);
  {
    // The inner block destroys the client before the file is compared, so a write on destruction
    // would be noticed too.
    HttpOptions options;
    options.cookies = true;
    HttpClient client(options);
    ASSERT_TRUE(client.LoadCookies(file));
    EXPECT_FALSE(client.LoadCookies(dir.File("absent.txt")));
    // Opening a FIFO for reading blocks until a writer appears, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(client.LoadCookies(dir.File("fifo"))) << "never opened, so never waited on";
    EXPECT_FALSE(client.LoadCookies("/dev/zero")) << "a device is not read";
    client.AddCookie("127.0.0.1\tFALSE\t/\tFALSE\t0\tbuvid3\tdevice");
    ASSERT_TRUE(client.Get(m_site.Url("/one")).Ok());
    ASSERT_TRUE(client.Get(m_site.Url("/two")).Ok());
    const std::string sent = m_site.Requests()[0].Header("Cookie");
    EXPECT_THAT(sent, HasSubstr("SESSDATA=secret-value"));
    EXPECT_THAT(sent, HasSubstr("bili_jct=token"));
    EXPECT_THAT(sent, HasSubstr("buvid3=device"));
    EXPECT_THAT(sent, Not(HasSubstr("elsewhere"))) << "sent to its own hosts alone";
    // The reply to the first request set b_nut, so the second is the earliest that can carry it.
    EXPECT_THAT(m_site.Requests()[1].Header("Cookie"), HasSubstr("b_nut=1700000000"));
    std::string held;
    for (const std::string &line : client.Cookies())
      held += line + "\n";
    EXPECT_THAT(held, HasSubstr("\tbuvid3\tdevice"));
    EXPECT_THAT(held, HasSubstr("\tb_nut\t1700000000"));
  }
  std::stringstream after;
  after << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(after.str(), content);
  EXPECT_EQ(std::filesystem::last_write_time(file), written);

  HttpClient without(HttpOptions{});
  EXPECT_FALSE(without.LoadCookies(file)) << "no cookie engine, no cookies";
}

} // namespace
} // namespace vexmoor
