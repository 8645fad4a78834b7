/*
 * Computes the keyed digest with OpenSSL's one-shot HMAC call, then spells its bytes out as
 * hexadecimal text.
 */
#include "platform/hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vexmoor {

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char *>(message.data()), message.size(), digest,
           &length) == nullptr)
    return {};
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first and a leading zero is kept, so byte 0x0A gives "0a".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0xF]);
  }
  return hex;
}

} // namespace vexmoor
