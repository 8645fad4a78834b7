#pragma once

// What libcurl hands over during one request, gathered for its reply.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

/// The reply of one request as it arrives.
struct HttpTransfer {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::steady_clock::time_point lastByte;
  std::size_t maxBody = 0;
  bool tooLarge = false;
  std::size_t announced = 0; ///< the reply's Content-Length; 0 when it gave none
  bool encoded = false;      ///< a Content-Encoding other than identity: the body decodes larger
};

/// libcurl's write callback (`user`: the HttpTransfer): appends the
/// decoded bytes; a short count (ending the transfer) past maxBody or when
/// memory runs out.
std::size_t OnHttpBody(char *data, std::size_t size, std::size_t count, void *user);

/// libcurl's header callback: keeps each header, trimmed, in order; a status
/// line starts the headers afresh (after "100 Continue").
std::size_t OnHttpHeader(char *data, std::size_t size, std::size_t count, void *user);

/// Whether two header names are the same, ignoring ASCII case.
bool SameHeaderName(std::string_view a, std::string_view b);

} // namespace vexmoor
