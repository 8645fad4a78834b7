#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace vexmoor::site {

/// One request as the server read it.
struct Request {
  std::string raw;         ///< every byte up to and including the blank line
  std::string requestLine; ///< the first line, without its CR LF
  std::string method;      ///< "GET"
  std::string target;      ///< the request target exactly as sent ("/view?type=xml&...")
  std::string version;     ///< "HTTP/1.0"
  std::string path;        ///< target up to the first '?'
  std::string query;       ///< target after the first '?' (empty when none)
  std::vector<std::pair<std::string, std::string>> headers; ///< in order, values trimmed
  std::string id;     ///< value of the first "id" query key, percent-decoded
  bool hasId = false; ///< the query has an "id" key
  std::chrono::steady_clock::time_point arrivedAt; ///< when its head was whole
  std::size_t connection = 0; ///< which accepted connection brought it (from 1)

  /// Value of the first header with this name (case-insensitive); empty when absent.
  std::string Header(std::string_view name) const;
  /// Value of the first cookie of this name in the Cookie headers; nullopt when absent.
  std::optional<std::string> Cookie(std::string_view name) const;
  /// Value of the first query key of this name (both percent-decoded); nullopt when absent.
  std::optional<std::string> QueryValue(std::string_view key) const;
};

/// How the server answers one request.
struct Reply {
  std::string statusLine = "HTTP/1.0 200 OK";
  std::vector<std::string> headers; ///< "Name: value" lines, sent as given
  std::string body;
  /// Adds "Content-Length" with the full body size (before any cut).
  bool contentLength = true;
  /// Wait before sending anything.
  std::chrono::milliseconds delay{0};
  /// Send only this many body bytes, then reset the connection (RST).
  std::optional<std::size_t> cutAfter;
  /// With cutAfter: instead of the reset, keep the connection open and silent
  /// until the client gives up or the server stops.
  bool holdAfterCut = false;
  /// Accept and read the request, then never answer (until the server stops).
  bool silent = false;
  /// Send only `body`, with no status line and no headers (no HTTP at all).
  bool garbage = false;
  /// When non-zero, the body is `body` repeated (and truncated) to this many
  /// bytes, streamed without ever being held whole.
  std::size_t repeatBodyBytes = 0;
  /// When non-zero, the head goes at once and the body one byte each
  /// interval, for as long as it lasts (a stuck site that never goes silent).
  std::chrono::milliseconds trickleEvery{0};

  /// A 200 reply with a UTF-8 XML body and its content type.
  static Reply Xml(std::string utf8Body);
  /// A reply of any status with an HTML body ("HTTP/1.0 404 Not Found", ...).
  static Reply Status(std::string statusLine, std::string body);
  /// A redirect to `location` with a short HTML body.
  static Reply Redirect(std::string statusLine, std::string location);
  /// Size of the body that the reply sends in full.
  std::size_t BodySize() const { return repeatBodyBytes != 0 ? repeatBodyBytes : body.size(); }
};

/// A small HTTP server on 127.0.0.1 for tests, benchmarks and the sample
/// site. It records every request and answers from a script: first a reply
/// scripted for the request's id, then the handler, then the default reply
/// (a 404 page unless set). Each connection is served on a thread of its own
/// and closed after one reply, unless kept alive (SetKeepAlive). A HEAD gets
/// the head of its reply only. Thread-safe.
class SiteServer {
public:
  /// Listens on 127.0.0.1:`port` (0: a port the system picks). Throws
  /// std::system_error when the socket cannot be bound.
  explicit SiteServer(std::uint16_t port = 0);
  ~SiteServer();
  SiteServer(const SiteServer &) = delete;
  SiteServer &operator=(const SiteServer &) = delete;

  /// Serves TLS from now on, with this PEM certificate chain and key. Call it
  /// before the first request. Throws std::runtime_error when they cannot be used.
  void EnableTls(const std::string &certificateFile, const std::string &keyFile);

  std::uint16_t port() const { return m_port; }
  /// "127.0.0.1:PORT", the form of the API host setting.
  std::string hostWithPort() const;
  /// "http://127.0.0.1:PORT" (https:// with TLS) followed by `target`.
  std::string Url(std::string_view target) const;

  /// Answers requests whose (percent-decoded) id equals `id` with `reply`.
  void Script(std::string id, Reply reply);
  /// Answers requests that match no script and no handler.
  void SetDefault(Reply reply);
  /// Computes the answer to every request that matches no script.
  void SetHandler(std::function<Reply(const Request &)> handler);
  /// With `on`, a connection serves one request after another while the
  /// request is HTTP/1.1 without "Connection: close" and the reply is a whole
  /// HTTP/1.1 one with its Content-Length and no "Connection: close".
  void SetKeepAlive(bool on);

  /// Every complete request so far, in order of arrival.
  std::vector<Request> Requests() const;
  std::size_t RequestCount() const;
  /// Waits until at least `n` requests have arrived; false on time-out.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  /// Forgets the recorded requests.
  void ClearRequests();
  /// Connections accepted since the server started.
  std::size_t AcceptedConnections() const;
  /// Connections accepted and not yet closed by both sides.
  std::size_t ActiveConnections() const;
  /// Waits until no connection is open; false on time-out.
  bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

  /// Stops listening, wakes every connection (silent ones included), closes
  /// them and joins their threads. Idempotent; the destructor calls it.
  void Stop();

private:
  struct Connection;
  void AcceptLoop();
  void Serve(int fd, std::size_t connection);
  Reply ChooseReply(const Request &request);
  void ReapFinished();

  std::uint16_t m_port = 0;
  int m_listenFd = -1;
  int m_wakeRead = -1;  // readable (EOF) once Stop() has begun
  int m_wakeWrite = -1; // closed by Stop()
  std::thread m_acceptThread;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  std::vector<Request> m_requests;
  std::map<std::string, Reply> m_scripts;
  std::function<Reply(const Request &)> m_handler;
  Reply m_default;
  std::vector<std::unique_ptr<Connection>> m_connections;
  bool m_stopped = false;
  bool m_keepAlive = false;
  std::size_t m_accepted = 0;
  ssl_ctx_st *m_tls = nullptr; // OpenSSL's SSL_CTX; null: plain HTTP
};

/// Percent-decodes %XX sequences; other bytes (and malformed sequences) stay.
std::string PercentDecode(std::string_view text);

} // namespace vexmoor::site
