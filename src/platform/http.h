#pragma once

#include "platform/http_client.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vexmoor {

/// A byte set: the body of a download or the content of a file.
using ByteSet = std::string;

/// The options of HttpDownload's client: HTTP/1.0, the headers below, no
/// encoding, "http" only, HTTP/0.9 read as a body, the bytes so far kept on a
/// failure, a fresh connection for every request, the usual limits.
HttpOptions HttpDownloadOptions();

/// One synchronous HTTP/1.0 GET. Returns the reply body whatever the status,
/// the bytes received so far when the transfer fails midway, and the empty
/// byte set when no request could be made (empty or unsplittable URL,
/// connection refused). Nothing from a '#' on is sent. The connection is closed
/// after every request. At most 15 s to connect; a transfer that receives no
/// byte for 30 s ends with the bytes so far, and so does the whole request at
/// 45 s. Redirects are not followed.
///
/// On the wire: "GET <path and query as given> HTTP/1.0" with exactly the
/// headers Host, User-Agent ("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT
/// 5.0)") and "Accept: */*". Only the "http" scheme is accepted (port 80 unless
/// given); a user name or password in the URL is not sent. A body over 16 MiB
/// gives the empty byte set: the query failed. The path and query
/// are sent byte for byte, dot segments and percent escapes included, after
/// EncodeForRequestTarget (which changes nothing in a URL already encoded).
/// A reply that is no HTTP at all counts as HTTP/0.9: its bytes are the body.
/// No proxy is configured by the program; libcurl's own handling of the
/// http_proxy / no_proxy environment variables applies. Nothing is cached.
/// Over the program's one shared client (serialised between threads).
ByteSet HttpDownload(std::string_view url);
/// Over `client`, made with HttpDownloadOptions() (or options close to them).
ByteSet HttpDownload(std::string_view url, HttpClient &client);
/// As HttpDownload over `client`, with the client's reply whole, so that the
/// caller can tell a failure's kind; a URL that cannot be split gives kBadUrl
/// without any request.
HttpReply HttpDownloadReply(std::string_view url, HttpClient &client);

/// Percent-encodes every byte that may not stand in an HTTP request target:
/// control bytes, space, DEL, bytes from 0x80, and " < > \ ^ ` { | }.
/// Everything else ('&', '%', '#' included) passes unchanged.
std::string EncodeForRequestTarget(std::string_view text);

/// Test seam of the shared client only (clients of their own take their
/// options): replaces its connect time-out (15 s) and idle time-out (30 s
/// without a byte) for the following downloads.
void SetHttpTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

} // namespace vexmoor
