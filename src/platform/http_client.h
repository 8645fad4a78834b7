#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

/// What kind of failure ended a request; kNone when a whole reply arrived
/// (any status).
enum class HttpError {
  kNone,
  kBadUrl,    ///< not http(s), no host, unsplittable
  kConnect,   ///< refused, unreachable, name not resolved, connect time-out
  kTls,       ///< handshake or certificate check failed
  kTimeout,   ///< no byte for the idle time-out, or the whole-request limit
  kTooLarge,  ///< the body (announced or decoded) passed the size limit
  kCut,       ///< the connection ended before the reply was whole
  kCancelled, ///< Cancel() was called
  kOther,
};

/// The options of one client, fixed when it is made.
struct HttpOptions {
  enum class Version { kHttp10, kHttp11, kHttp2 }; ///< kHttp2: offered over TLS, 1.1 otherwise
  Version version = Version::kHttp11;
  /// Headers sent with every request, "Name: value", in this order. A header
  /// named here replaces libcurl's own (Host, User-Agent, Accept, ...); one
  /// given as "Name:" removes it.
  std::vector<std::string> headers;
  bool acceptEncoding = false;     ///< accept and decode every encoding libcurl has
  std::size_t maxBody = 16u << 20; ///< larger bodies fail with kTooLarge
  bool keepPartialBody = false;    ///< on a failure, the bytes received so far stay in body
  std::chrono::milliseconds connectTimeout{15000};
  std::chrono::milliseconds idleTimeout{30000}; ///< without a byte
  std::chrono::milliseconds totalTimeout{45000};
  /// Cookie engine on, sending the cookies added to it; empty paths: none read.
  bool cookies = false;
  /// Schemes that may be asked, as libcurl names them.
  std::string protocols = "http,https";
  /// A reply without a status line counts as HTTP/0.9: its bytes are the body.
  bool allowHttp09 = false;
  /// false: a fresh connection for every request, closed after it.
  bool reuseConnections = true;
};

struct HttpReply {
  HttpError error = HttpError::kNone;
  std::string detail; ///< for people who debug: a few words (ASCII); never shown as is
  long status = 0;    ///< 0 when no reply arrived
  std::vector<std::pair<std::string, std::string>> headers; ///< in order, values trimmed
  std::string body;
  bool Ok() const { return error == HttpError::kNone; }
  /// Value of the first header of this name (case-insensitive); empty when absent.
  std::string Header(std::string_view name) const;
};

/// One HTTP session: one libcurl handle, reused so that a kept-open
/// connection serves the next request. Not thread-safe: one thread uses it,
/// except for Cancel(), which any thread may call.
class HttpClient {
public:
  explicit HttpClient(HttpOptions options);
  ~HttpClient();
  HttpClient(const HttpClient &) = delete;
  HttpClient &operator=(const HttpClient &) = delete;

  /// GET `url` with the client's headers and `extra` ("Name: value") after them.
  HttpReply Get(const std::string &url, const std::vector<std::string> &extra = {});
  /// GET with the request line's target sent exactly as `target`, to the host
  /// and port of `originUrl` ("http://host:port/").
  HttpReply GetTarget(const std::string &originUrl, const std::string &target,
                      const std::vector<std::string> &extra = {});
  /// HEAD `url`; the body stays empty.
  HttpReply Head(const std::string &url, const std::vector<std::string> &extra = {});

  /// Ends the running request (and every later one until ResetCancel) with
  /// kCancelled within about 100 ms.
  void Cancel();
  void ResetCancel();

  /// Cookie engine (options.cookies): loads a Netscape cookies file (read
  /// only; false when it is no regular file of at most 64 KiB); adds one cookie line in Netscape
  /// format; every cookie held, in Netscape format (for saving; the caller keeps it private).
  bool LoadCookies(const std::string &path);
  void AddCookie(const std::string &netscapeLine);
  std::vector<std::string> Cookies() const;

  /// The options the client was made with.
  const HttpOptions &Options() const;

  /// How many connections the client has opened so far.
  long ConnectionsOpened() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace vexmoor
