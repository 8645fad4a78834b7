#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

/// What one web request brought back.
struct WebReply {
  bool received = false; ///< a complete HTTP reply arrived (any status)
  long status = 0;       ///< its status code; 0 when nothing was received
  std::vector<std::pair<std::string, std::string>> headers; ///< in order, values trimmed
  std::string body;  ///< decoded (gzip, deflate, br as libcurl has them), at most kWebReplyLimit
  std::string error; ///< when not received: a few words in ASCII on what went wrong

  /// Value of the first header of this name (case-insensitive); empty when absent.
  std::string Header(std::string_view name) const;
};

/// A reply body larger than this ends the transfer as a failure.
inline constexpr std::size_t kWebReplyLimit = 16 * 1024 * 1024;

/// One HTTP/1.1 GET of an http:// or https:// URL, with a current browser's
/// User-Agent, "Accept: application/json, text/plain, */*", every compression
/// that libcurl can decode accepted, and `referer` as the Referer header when
/// not empty. TLS verifies the certificate and the host name against the
/// system's store, or the file named by CURL_CA_BUNDLE, else SSL_CERT_FILE;
/// a failed check is a failure, never retried without it. Redirects are not
/// followed (the Location header is in the reply). 15 s to connect, 30 s
/// without a byte; a body over kWebReplyLimit fails. A failure (no connection,
/// TLS, time-out, a cut reply, too large) gives received false and no body.
/// Thread-safe: each thread has a handle of its own, reset before every request;
/// a connection the server keeps open may serve the next request of the thread.
WebReply WebGet(const std::string &url, const std::string &referer = {});

/// Test seam: replaces the connect and idle time-outs of the following requests.
void SetWebTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

} // namespace vexmoor
