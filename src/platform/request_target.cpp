#include "platform/request_target.h"

#include <unistd.h> // environ

#include <array>
#include <cstring>

namespace vexmoor {

namespace {

// RFC 3986's unreserved and sub-delims, ':', '@', '/', '?' and '%': what no
// libcurl escapes or rewrites. A table, as every byte of a long query is looked up.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (unsigned char c = '0'; c <= '9'; ++c)
    plain[c] = true;
  for (unsigned char c = 'a'; c <= 'z'; ++c)
    plain[c] = plain[c - 'a' + 'A'] = true;
  for (unsigned char c : std::string_view("-._~!$&'()*+,;=:@/?%"))
    plain[c] = true;
  return plain;
}();

} // namespace

std::optional<RequestTarget> SplitRequestTarget(std::string_view url) {
  std::size_t schemeEnd = 0;
  if (url.starts_with("http://"))
    schemeEnd = 7;
  else if (url.starts_with("https://"))
    schemeEnd = 8;
  else
    return std::nullopt;
  // The authority ends where libcurl ends it; only a path may follow here.
  const std::size_t pathStart = url.find_first_of("/?#", schemeEnd);
  if (pathStart == std::string_view::npos || url[pathStart] != '/' || pathStart == schemeEnd)
    return std::nullopt;
  const std::string_view target = url.substr(pathStart);
  const std::size_t queryStart = target.find('?');
  if (queryStart == std::string_view::npos)
    return std::nullopt; // nothing long to spare libcurl
  for (char c : target)
    if (!kPlain[static_cast<unsigned char>(c)])
      return std::nullopt;
  // Any segment starting with a dot, so that no "." or ".." is ever removed.
  const std::string_view path = target.substr(0, queryStart);
  if (path.find("/.") != std::string_view::npos)
    return std::nullopt;
  return RequestTarget{url.substr(0, pathStart + queryStart), target};
}

bool ProxyConfigured() {
  // One pass over the environment rather than a getenv of each name.
  static constexpr const char *kNames[] = {
      "http_proxy=", "HTTP_PROXY=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="};
  for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char first = (*entry)[0];
    if (first != 'h' && first != 'H' && first != 'a' && first != 'A')
      continue;
    for (const char *name : kNames) {
      const std::size_t length = std::strlen(name);
      if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] != '\0')
        return true;
    }
  }
  return false;
}

} // namespace vexmoor
