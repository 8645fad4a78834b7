#pragma once

// libcurl re-parses and re-formats a URL's query several times a request,
// byte by byte; a batch query's long one costs more than the reply it
// brings. Handed the scheme, authority and path alone, with the target
// given for the request line, it does that work on the short part only.

#include <optional>
#include <string_view>

namespace vexmoor {

/// A URL cut where libcurl would send its request line's target unchanged.
struct RequestTarget {
  std::string_view parsed; ///< scheme, authority and path: what libcurl is given to parse
  std::string_view target; ///< path and query, sent as they stand (a suffix of the URL)
};

/// `url` ("http(s)://authority/path?query") cut in two when libcurl would
/// send "path?query" exactly as written: a query is present, path and query
/// hold only the characters a URL may carry unescaped, the path no dot
/// segment, and there is no fragment. nullopt otherwise: libcurl then takes
/// the whole URL, as it would.
std::optional<RequestTarget> SplitRequestTarget(std::string_view url);

/// Whether a variable naming a proxy for libcurl is set: a plain-HTTP proxy
/// is sent the whole URL, so the target is left to libcurl then.
bool ProxyConfigured();

} // namespace vexmoor
