#pragma once

// Deprecated: kept while older callers move to an HttpClient of their own.

#include "platform/http_client.h"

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

/// One HTTP/1.1 GET of an http:// or https:// URL over this thread's own
/// HttpClient: a current browser's User-Agent, "Accept: application/json,
/// text/plain, */*", every compression that libcurl can decode accepted, and
/// `referer` as the Referer header when not empty. TLS, limits and time-outs
/// are the HttpClient's. A failure gives received false and no body.
WebReply WebGet(const std::string &url, const std::string &referer = {});

/// Test seam: replaces the connect and idle time-outs of the following requests.
void SetWebTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

} // namespace vexmoor
