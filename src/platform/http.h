#pragma once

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
ByteSet HttpDownload(std::string_view url);

/// Percent-encodes every byte that may not stand in an HTTP request target:
/// control bytes, space, DEL, bytes from 0x80, and " < > \ ^ ` { | }.
/// Everything else ('&', '%', '#' included) passes unchanged.
std::string EncodeForRequestTarget(std::string_view text);

} // namespace vexmoor
