#pragma once

// A keyed hash for the signatures some sites ask for (OpenSSL's libcrypto).

#include <string>
#include <string_view>

namespace vexmoor {

/// HMAC-SHA256 of `message` under `key`, as 64 lowercase hexadecimal digits;
/// empty when libcrypto fails.
std::string HmacSha256Hex(std::string_view key, std::string_view message);

} // namespace vexmoor
