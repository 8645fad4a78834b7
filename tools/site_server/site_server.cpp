#include "site_server/site_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace vexmoor::site {

namespace {

// Tested before each read, so the buffer may pass it by one read: at most 65536 + 4096 = 69632
// bytes are held before a head without an end is given up.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
// Serves as the number of 1 ms steps in Reset() and as the limit on each single wait in Finish().
constexpr int kDrainMs = 2000;
// Applies to each wait for the socket during the handshake; the count starts anew with the next
// wait.
constexpr int kHandshakeMs = 10000;

// Folds ASCII letters only, so the result does not depend on the locale. The four-iterator
// std::equal also compares lengths, so a prefix does not match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Drops '\r' at the back only, which lets header lines ending in CR LF or in a bare LF come out
// the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Where the header block ends (index one past the blank line), or npos.
std::size_t HeaderEnd(const std::string &data) {
  // Accepts LF LF as well as LF CR LF. For "GET / HTTP/1.0\r\n\r\n" the first LF is at index 15,
  // CR and LF follow at 16 and 17, and the result is 18, the length of the whole head.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n')
      continue;
    if (i + 1 < data.size() && data[i + 1] == '\n')
      return i + 2;
    if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n')
      return i + 3;
  }
  return std::string::npos;
}

Request Parse(std::string raw) {
  Request request;
  // The raw bytes move into the request first because the views below point into request.raw; it
  // must not change while they are in use.
  request.raw = std::move(raw);
  std::string_view rest = request.raw;
  std::size_t lineEnd = rest.find('\n');
  std::string_view line = rest.substr(0, lineEnd);
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  request.requestLine = std::string(line);
  // A target holding spaces (a faulty client) still splits at the outer spaces.
  std::size_t first = line.find(' ');
  std::size_t last = line.rfind(' ');
  // "GET /a b HTTP/1.0" has its outer spaces at 3 and 8, giving the target "/a b" and the version
  // "HTTP/1.0". With a single space the version stays empty, and without one the method, target
  // and version all do.
  if (first != std::string_view::npos) {
    request.method = std::string(line.substr(0, first));
    if (last > first) {
      request.target = std::string(line.substr(first + 1, last - first - 1));
      request.version = std::string(line.substr(last + 1));
    } else {
      request.target = std::string(line.substr(first + 1));
    }
  }
  std::size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos)
    request.query = request.target.substr(question + 1);

  // Without a line feed there is nothing after the request line, so the whole view is consumed;
  // adding 1 to npos would wrap to 0.
  rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view headerLine = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    headerLine = Trim(headerLine);
    // Trim() has removed the CR, so the blank line that ends the head is empty here in either
    // line-ending style.
    if (headerLine.empty())
      break;
    // Only the first colon separates, so "Host: a:80" becomes "Host" and "a:80". A line without a
    // colon is kept as a name with an empty value.
    std::size_t colon = headerLine.find(':');
    if (colon == std::string_view::npos) {
      request.headers.emplace_back(std::string(headerLine), std::string());
    } else {
      request.headers.emplace_back(std::string(Trim(headerLine.substr(0, colon))),
                                   std::string(Trim(headerLine.substr(colon + 1))));
    }
  }
  // Must come after request.query is set, since QueryValue() reads it. "?id=" still sets hasId,
  // with an empty id.
  if (auto id = request.QueryValue("id")) {
    request.id = *id;
    request.hasId = true;
  }
  return request;
}

// Sets the descriptor to -1 so that a second call does nothing. Peer's destructor relies on this
// after Reset() or Finish() has already closed the socket.
void CloseFd(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

} // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist and be valid, otherwise the '%' is copied as it stands. "%41" gives 4
    // * 16 + 1 = 65, 'A', while "%4" stays "%4". A '+' is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Request::Header(std::string_view name) const {
  for (const auto &[key, value] : headers)
    if (EqualsIgnoringCase(key, name))
      return value;
  return {};
}

std::optional<std::string> Request::Cookie(std::string_view name) const {
  for (const auto &[key, value] : headers) {
    if (!EqualsIgnoringCase(key, "Cookie"))
      continue;
    // Walks the pairs between semicolons. The name is compared with case, and the split is at the
    // first '=', so in "a=1; b=x=y" the cookie b has the value "x=y". Pairs without '=' are
    // skipped.
    std::string_view rest = value;
    while (!rest.empty()) {
      std::size_t semicolon = rest.find(';');
      std::string_view pair = Trim(rest.substr(0, semicolon));
      rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon + 1);
      while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
      std::size_t eq = pair.find('=');
      if (eq != std::string_view::npos && pair.substr(0, eq) == name)
        return std::string(pair.substr(eq + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string> Request::QueryValue(std::string_view key) const {
  std::string_view rest = query;
  // Splitting comes before decoding, so an encoded '&' or '=' stays part of its key or value. In
  // "type=xml&id=4%32" the key "id" yields "42"; a key without '=' yields an empty string, not
  // nullopt.
  while (true) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    std::size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq)) == key)
      return PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (amp == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

Reply Reply::Xml(std::string utf8Body) {
  Reply reply;
  reply.headers = {"Content-Type: text/xml; charset=UTF-8"};
  reply.body = std::move(utf8Body);
  return reply;
}

Reply Reply::Status(std::string statusLine, std::string body) {
  Reply reply;
  reply.statusLine = std::move(statusLine);
  reply.headers = {"Content-Type: text/html; charset=UTF-8"};
  reply.body = std::move(body);
  return reply;
}

Reply Reply::Redirect(std::string statusLine, std::string location) {
  // The location is copied into the body here and used again for the header below, so it must not
  // be moved. Neither place escapes or encodes it.
  Reply reply =
      Status(std::move(statusLine), "<html><body>Moved to " + location + "</body></html>");
  reply.headers.push_back("Location: " + location);
  return reply;
}

// Held by unique_ptr so that its address stays the same while the list grows or is reordered; the
// running thread keeps a raw pointer to it. `done` is set once Serve() has returned, and the
// thread still has to be joined after that.
struct SiteServer::Connection {
  std::thread thread;
  std::atomic<bool> done{false};
};

namespace {

// One client connection. Every wait also watches the wake descriptor, so that
// Stop() ends silent and slow connections at once.
class Peer {
public:
  Peer(int fd, int wakeFd) : m_fd(fd), m_wake(wakeFd) {}
  ~Peer() {
    // Freed before the socket is closed, because the SSL object still refers to the descriptor.
    if (m_ssl != nullptr)
      SSL_free(m_ssl);
    CloseFd(m_fd);
  }

  // The TLS handshake, bounded in time; false when it failed (a client that
  // does not trust the certificate ends it here).
  bool StartTls(SSL_CTX *context) {
    m_ssl = SSL_new(context);
    if (m_ssl == nullptr || SSL_set_fd(m_ssl, m_fd) != 1)
      return false;
    while (true) {
      // The socket is non-blocking, so the handshake may need several calls. OpenSSL says which
      // direction it is waiting for, and the same call is repeated once the socket is ready.
      int result = SSL_accept(m_ssl);
      if (result == 1)
        return true;
      int error = SSL_get_error(m_ssl, result);
      ERR_clear_error();
      if (error == SSL_ERROR_WANT_READ && Wait(POLLIN, kHandshakeMs))
        continue;
      if (error == SSL_ERROR_WANT_WRITE && Wait(POLLOUT, kHandshakeMs))
        continue;
      return false;
    }
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  // Waits for `events` on the socket; false when stopped, timed out or failed.
  bool Wait(short events, int timeoutMs) {
    pollfd fds[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
    while (true) {
      int n = ::poll(fds, 2, timeoutMs);
      if (n < 0 && errno == EINTR)
        continue;
      // The wake pipe is looked at first, so a stop wins even when the socket is ready too.
      // Closing the pipe's write end shows up as POLLHUP.
      if (n <= 0 || (fds[1].revents & (POLLIN | POLLHUP)) != 0)
        return false;
      // Errors and hang-ups count as ready: the caller's next read or write then reports what
      // happened.
      return (fds[0].revents & (events | POLLERR | POLLHUP)) != 0;
    }
  }

  // True when the server was stopped within the time (-1: ever).
  bool StoppedWithin(int timeoutMs) {
    pollfd fd = {m_wake, POLLIN, 0};
    while (true) {
      int n = ::poll(&fd, 1, timeoutMs);
      if (n < 0 && errno == EINTR)
        continue;
      return n > 0;
    }
  }

  // recv() or SSL_read(): bytes, 0 at the end, -1 with errno (EAGAIN: wait).
  ssize_t Receive(char *buffer, std::size_t size) {
    if (m_ssl == nullptr)
      return ::recv(m_fd, buffer, size, 0);
    int n = SSL_read(m_ssl, buffer, static_cast<int>(size));
    if (n > 0)
      return n;
    // SSL_get_error() consults the error queue, so it runs before the queue is cleared. A leftover
    // entry could make a later call on this thread look failed. errno is set last, so that the
    // OpenSSL calls cannot overwrite it.
    int error = SSL_get_error(m_ssl, n);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN)
      return 0;
    errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : EIO;
    return -1;
  }

  // The cap of 1 << 20 bytes keeps the length within int. After EAGAIN, Send() comes back with the
  // same pointer and length, as OpenSSL by default requires when a write is retried.
  ssize_t SendSome(std::string_view bytes) {
    if (m_ssl == nullptr)
      return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    int n = SSL_write(m_ssl, bytes.data(),
                      static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
    if (n > 0)
      return n;
    int error = SSL_get_error(m_ssl, n);
    ERR_clear_error();
    errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : EIO;
    return -1;
  }

  // The request head; nullopt when the client went away or the server stopped.
  std::optional<std::string> ReadHead() {
    std::string &data = m_pending; // bytes after a head belong to the next request
    char buffer[4096];
    while (true) {
      // The search starts from the beginning after each read, so a blank line split across two
      // reads is found. Bytes left from an earlier read are examined before the socket is touched,
      // which serves pipelined requests.
      std::size_t end = HeaderEnd(data);
      if (end != std::string::npos) {
        std::string head = data.substr(0, end);
        data.erase(0, end);
        return head;
      }
      if (data.size() > kMaxRequestBytes)
        return std::nullopt;
      // Read first, wait only when nothing is there: TLS may hold bytes already.
      ssize_t n = Receive(buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && errno == EAGAIN) {
        if (!Wait(POLLIN, -1))
          return std::nullopt;
        continue;
      }
      // The end of the stream also discards a partly received head, so an incomplete request is
      // never recorded.
      if (n <= 0)
        return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Advances only by what was accepted, so partial writes resume at the right byte. The wait has
  // no time limit: a client that stops reading holds this thread until it goes away or the server
  // stops. Empty input succeeds at once.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = SendSome(bytes);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && errno == EAGAIN && Wait(POLLOUT, -1))
        continue;
      return false;
    }
    return true;
  }

  // Sends `size` bytes of `pattern` repeated, without building them whole.
  bool SendRepeated(std::string_view pattern, std::size_t size) {
    // An empty pattern would never fill the chunk below, so the loop would not end.
    if (pattern.empty())
      pattern = "x";
    std::string chunk;
    while (chunk.size() < 64 * 1024)
      chunk.append(pattern);
    std::size_t offset = 0; // position within the pattern
    while (size > 0) {
      std::size_t take = std::min(size, chunk.size() - pattern.size());
      if (!Send(std::string_view(chunk).substr(offset, take)))
        return false;
      offset = (offset + take) % pattern.size();
      size -= take;
    }
    return true;
  }

  // Holds the connection until the client closes it or the server stops.
  void HoldSilent() {
    char buffer[1024];
    while (Wait(POLLIN, -1)) {
      // Incoming bytes are read and thrown away; left in the socket they would keep it readable
      // and hide the client's close behind them.
      ssize_t n = Receive(buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return;
    }
  }

  // Resets the connection once what was sent has left the send queue, so the
  // client reliably holds every byte before it sees the reset.
  void Reset() {
    for (int waited = 0; waited < kDrainMs; ++waited) {
      int queued = 0;
      // SIOCOUTQ counts the bytes that the client's TCP has not yet acknowledged. The loop checks
      // about once per millisecond and gives up after some two seconds, or at once when the server
      // stops.
      if (::ioctl(m_fd, SIOCOUTQ, &queued) != 0 || queued == 0)
        break;
      if (StoppedWithin(1))
        break;
    }
    // Lingering with a time of zero makes close() drop the connection with an RST instead of the
    // usual FIN.
    linger hard = {1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    CloseFd(m_fd);
  }

  // An orderly close: our FIN first, then wait for the client's, so that no
  // unread byte turns the close into a reset.
  void Finish() {
    if (m_ssl != nullptr)
      SSL_shutdown(m_ssl); // our close_notify; the client's is not awaited
    ::shutdown(m_fd, SHUT_WR);
    char buffer[1024];
    while (Wait(POLLIN, kDrainMs)) {
      // Reads the socket directly even under TLS: what still arrives is discarded, so it need not
      // be decrypted.
      ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        break;
    }
    CloseFd(m_fd);
  }

private:
  int m_fd;
  int m_wake;
  SSL *m_ssl = nullptr;
  std::string m_pending;
};

// substr() clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether the connection may serve another request after this exchange.
bool KeepsConnection(const Request &request, const Reply &reply) {
  if (request.version != "HTTP/1.1" || !reply.contentLength || reply.cutAfter || reply.silent ||
      reply.garbage || !StartsWith(reply.statusLine, "HTTP/1.1 "))
    return false;
  auto closes = [](std::string_view value) {
    return value.find("close") != std::string_view::npos ||
           value.find("Close") != std::string_view::npos;
  };
  if (closes(request.Header("Connection")))
    return false;
  for (const std::string &header : reply.headers) {
    std::size_t colon = header.find(':');
    if (colon != std::string::npos &&
        EqualsIgnoringCase(Trim(std::string_view(header).substr(0, colon)), "Connection") &&
        closes(std::string_view(header).substr(colon + 1)))
      return false;
  }
  return true;
}

} // namespace

SiteServer::SiteServer(std::uint16_t port) {
  m_default = Reply::Status("HTTP/1.0 404 Not Found", "<html><body>Not Found</body></html>");
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0)
    throw std::system_error(errno, std::generic_category(), "socket");
  // Lets a fixed port be bound again while connections of an earlier run linger in TIME_WAIT.
  int on = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(m_listenFd, SOMAXCONN) != 0) {
    // errno is saved because close() may change it. The socket is closed by hand because the
    // destructor does not run when a constructor throws.
    int error = errno;
    CloseFd(m_listenFd);
    throw std::system_error(error, std::generic_category(),
                            "cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // With port 0 the system chose the number, so it is read back from the socket. m_port does not
  // change after this, which is why it can be read without the mutex.
  socklen_t length = sizeof address;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
  m_port = ntohs(address.sin_port);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    int error = errno;
    CloseFd(m_listenFd);
    throw std::system_error(error, std::generic_category(), "pipe2");
  }
  m_wakeRead = wake[0];
  m_wakeWrite = wake[1];
  // Started last: the loop uses both the listening socket and the wake pipe as soon as it runs.
  m_acceptThread = std::thread(&SiteServer::AcceptLoop, this);
}

SiteServer::~SiteServer() {
  // Joins the threads first, so none of them can still need the TLS context when it is freed.
  Stop();
  if (m_tls != nullptr)
    SSL_CTX_free(m_tls);
}

void SiteServer::EnableTls(const std::string &certificateFile, const std::string &keyFile) {
  // The context is built completely before m_tls is touched, so a failure leaves the server as it
  // was. Once it is set, Url() returns https addresses too.
  SSL_CTX *context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr ||
      SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1 ||
      SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
    char detail[256] = "no detail";
    if (unsigned long error = ERR_get_error(); error != 0)
      ERR_error_string_n(error, detail, sizeof detail);
    ERR_clear_error();
    SSL_CTX_free(context);
    throw std::runtime_error("cannot use " + certificateFile + " and " + keyFile + ": " + detail);
  }
  std::lock_guard lock(m_mutex);
  if (m_tls != nullptr)
    SSL_CTX_free(m_tls);
  m_tls = context;
}

std::string SiteServer::hostWithPort() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string SiteServer::Url(std::string_view target) const {
  // hostWithPort() may be called with the mutex held because it takes no lock itself; m_mutex is
  // not recursive.
  std::lock_guard lock(m_mutex);
  return (m_tls != nullptr ? "https://" : "http://") + hostWithPort() + std::string(target);
}

void SiteServer::Script(std::string id, Reply reply) {
  std::lock_guard lock(m_mutex);
  // A second script for the same id replaces the first.
  m_scripts[std::move(id)] = std::move(reply);
}

void SiteServer::SetDefault(Reply reply) {
  std::lock_guard lock(m_mutex);
  m_default = std::move(reply);
}

void SiteServer::SetHandler(std::function<Reply(const Request &)> handler) {
  // An empty function removes the handler, and unmatched requests get the default reply again.
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void SiteServer::SetKeepAlive(bool on) {
  std::lock_guard lock(m_mutex);
  // Serve() reads the flag for each request, so a change also affects connections that are already
  // open.
  m_keepAlive = on;
}

std::size_t SiteServer::AcceptedConnections() const {
  std::lock_guard lock(m_mutex);
  // Includes connections that never sent a request or failed the handshake; ClearRequests() does
  // not reset it.
  return m_accepted;
}

std::vector<Request> SiteServer::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::size_t SiteServer::RequestCount() const {
  std::lock_guard lock(m_mutex);
  return m_requests.size();
}

bool SiteServer::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  // Requests already recorded count, so ClearRequests() restarts the tally. A request is recorded
  // before its reply is sent, so success here does not mean that the client has its answer.
  return m_arrived.wait_for(lock, timeout, [&] { return m_requests.size() >= n; });
}

void SiteServer::ClearRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.clear();
}

std::size_t SiteServer::ActiveConnections() const {
  std::lock_guard lock(m_mutex);
  // Finished entries stay in the list until the next accept reaps them, so the flags are counted,
  // not the list's size.
  return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                [](const auto &c) { return !c->done.load(); }));
}

bool SiteServer::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  // True at once when the list is empty. A client still waiting in the listen queue is not in the
  // list and does not count.
  return m_arrived.wait_for(lock, timeout, [&] {
    return std::none_of(m_connections.begin(), m_connections.end(),
                        [](const auto &c) { return !c->done.load(); });
  });
}

// Must not be called from a handler: that runs on a connection thread, which would then try to
// join itself. A handler in progress is not interrupted, so this waits for it to return.
void SiteServer::Stop() {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped)
      return;
    m_stopped = true;
  }
  CloseFd(m_wakeWrite); // every poll on m_wakeRead now sees the end of the pipe
  // Joined before the list is taken, so no connection can be added afterwards and each entry has
  // its thread assigned.
  if (m_acceptThread.joinable())
    m_acceptThread.join();
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(m_mutex);
    connections.swap(m_connections);
  }
  // Joined without the mutex, since each thread takes it to set `done` and would otherwise wait
  // forever.
  for (auto &connection : connections)
    connection->thread.join();
  // Closed only now: the threads were polling these descriptors, and a closed number could be
  // reused for something else.
  CloseFd(m_listenFd);
  CloseFd(m_wakeRead);
}

void SiteServer::ReapFinished() {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(m_mutex);
    // Moves the finished connections behind the running ones: A running, B done, C running becomes
    // A, C, then B, and the tail from B on is taken out. They must be joined, as destroying a
    // joinable std::thread terminates the process.
    auto split = std::stable_partition(m_connections.begin(), m_connections.end(),
                                       [](const auto &c) { return !c->done.load(); });
    std::move(split, m_connections.end(), std::back_inserter(finished));
    m_connections.erase(split, m_connections.end());
  }
  for (auto &connection : finished)
    connection->thread.join();
}

void SiteServer::AcceptLoop() {
  while (true) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP)) != 0)
      return;
    if ((fds[0].revents & POLLIN) == 0)
      continue;
    // Accepted as non-blocking, because Peer depends on getting EAGAIN and then waiting in poll(),
    // where the wake pipe can interrupt it.
    int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    ReapFinished();
    auto connection = std::make_unique<Connection>();
    Connection *raw = connection.get();
    std::size_t number;
    {
      std::lock_guard lock(m_mutex);
      m_connections.push_back(std::move(connection));
      // Incremented before it is taken, so the first connection is number 1.
      number = ++m_accepted;
    }
    raw->thread = std::thread([this, fd, raw, number] {
      Serve(fd, number);
      {
        // The flag is set under the mutex so that WaitUntilIdle() cannot check it, miss the change
        // and then sleep through the notification. By now Serve() has returned and its Peer has
        // closed the socket.
        std::lock_guard lock(m_mutex);
        raw->done = true;
      }
      m_arrived.notify_all();
    });
  }
}

Reply SiteServer::ChooseReply(const Request &request) {
  std::function<Reply(const Request &)> handler;
  {
    std::lock_guard lock(m_mutex);
    // An id without a script falls through to the handler and then to the default. Replies and the
    // handler are copied out, so a setter may replace them while this request is being answered.
    if (request.hasId) {
      auto it = m_scripts.find(request.id);
      if (it != m_scripts.end())
        return it->second;
    }
    if (!m_handler)
      return m_default;
    handler = m_handler;
  }
  // The handler runs unlocked: it may be slow, and it may call back into us.
  return handler(request);
}

void SiteServer::Serve(int fd, std::size_t connection) {
  // Its destructor closes the socket on whichever return is taken below.
  Peer peer(fd, m_wakeRead);
  SSL_CTX *tls;
  {
    std::lock_guard lock(m_mutex);
    tls = m_tls;
  }
  if (tls != nullptr) {
    // OpenSSL writes with write(), not send(MSG_NOSIGNAL): a client gone
    // away would raise SIGPIPE. Blocked here, it stays with this thread and
    // is dropped when the thread ends.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    if (!peer.StartTls(tls))
      return;
  }
  while (true) {
    std::optional<std::string> head = peer.ReadHead();
    if (!head)
      return;
    Request request = Parse(std::move(*head));
    request.arrivedAt = std::chrono::steady_clock::now();
    request.connection = connection;
    Reply reply = ChooseReply(request);
    // Both this and the keep-alive decision read the request, so they come before it is moved into
    // the record.
    const bool isHead = request.method == "HEAD";
    bool keepAlive;
    {
      std::lock_guard lock(m_mutex);
      keepAlive = m_keepAlive && KeepsConnection(request, reply);
      m_requests.push_back(std::move(request));
    }
    m_arrived.notify_all();

    // Tested after recording, so a request that is never answered still wakes WaitForRequests().
    if (reply.silent)
      return peer.HoldSilent();
    if (reply.delay.count() > 0 && peer.StoppedWithin(static_cast<int>(reply.delay.count())))
      return;

    std::string out;
    if (!reply.garbage) {
      out = reply.statusLine + "\r\n";
      for (const auto &header : reply.headers)
        out += header + "\r\n";
      // Announces the full size even when less follows. With a 1000-byte body and cutAfter 100,
      // the header says 1000 and 100 bytes are sent; a HEAD gets the same header and no body.
      if (reply.contentLength)
        out += "Content-Length: " + std::to_string(reply.BodySize()) + "\r\n";
      out += "\r\n";
    }
    std::size_t bodySize = isHead ? 0 : reply.BodySize();
    if (reply.cutAfter)
      bodySize = std::min(bodySize, *reply.cutAfter);
    bool sent;
    if (reply.trickleEvery.count() > 0 && !isHead) {
      sent = peer.Send(out);
      // The pause comes before each byte, so 10 bytes at 100 ms take about a second. With the body
      // "ab" repeated, byte 3 is body[3 % 2], 'b'.
      for (std::size_t i = 0; sent && i < bodySize; ++i) {
        if (peer.StoppedWithin(static_cast<int>(reply.trickleEvery.count())))
          return;
        const char byte = reply.repeatBodyBytes != 0
                              ? (reply.body.empty() ? 'x' : reply.body[i % reply.body.size()])
                              : reply.body[i];
        sent = peer.Send(std::string_view(&byte, 1));
      }
    } else if (reply.repeatBodyBytes != 0 && !isHead) {
      sent = peer.Send(out) && peer.SendRepeated(reply.body, bodySize);
    } else {
      // A HEAD also ends up here, with bodySize 0, so only the head goes out.
      out.append(reply.body, 0, bodySize);
      sent = peer.Send(out);
    }
    if (!sent)
      return;
    if (reply.cutAfter && reply.holdAfterCut)
      return peer.HoldSilent();
    if (reply.cutAfter)
      return peer.Reset();
    // Otherwise the loop reads the next head, beginning with bytes the Peer already holds.
    if (!keepAlive)
      return peer.Finish();
  }
}

} // namespace vexmoor::site
