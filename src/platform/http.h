#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vexmoor {

/// A byte set: the body of a download or the content of a file.
using ByteSet = std::string;

/// One synchronous HTTP/1.0 GET. Returns the reply body whatever the status,
/// the bytes received so far when the transfer fails midway, and the empty
/// byte set when no request could be made (empty or unsplittable URL,
/// connection refused). Nothing from a '#' on is sent. The connection is closed
/// after every request. At most 15 s to connect; a transfer that receives no
/// byte for 30 s ends with the bytes so far. Redirects are not followed.
///
/// On the wire: "GET <path and query as given> HTTP/1.0" with exactly the
/// headers Host, User-Agent ("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT
/// 5.0)") and "Accept: */*". Only the "http" scheme is accepted (port 80 unless
/// given); a user name or password in the URL is not sent. The path and query
/// are sent byte for byte, dot segments and percent escapes included, after
/// EncodeForRequestTarget (which changes nothing in a URL already encoded).
/// A reply that is no HTTP at all counts as HTTP/0.9: its bytes are the body.
/// No proxy is configured by the program; libcurl's own handling of the
/// http_proxy / no_proxy environment variables applies. Nothing is cached.
ByteSet HttpDownload(std::string_view url);

/// Percent-encodes every byte that may not stand in an HTTP request target:
/// control bytes, space, DEL, bytes from 0x80, and " < > \ ^ ` { | }.
/// Everything else ('&', '%', '#' included) passes unchanged.
std::string EncodeForRequestTarget(std::string_view text);

/// Test seam: replaces the connect time-out (15 s) and the idle time-out
/// (30 s without a byte) for the following downloads. The idle time-out is
/// checked about once a second, so it ends a transfer up to a second late.
void SetHttpTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

} // namespace vexmoor
