#include "video/wbi_sign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace vexmoor {

namespace {

// The site's published order in which the two keys' characters are taken.
constexpr std::array<int, 64> kMixingOrder = {
    46, 47, 18, 2,  53, 8,  23, 32, 15, 50, 10, 31, 58, 3,  45, 35, 27, 43, 5,  49, 33, 9,
    42, 19, 29, 28, 14, 39, 12, 38, 41, 13, 37, 48, 7,  16, 24, 55, 40, 61, 26, 17, 0,  1,
    60, 51, 30, 4,  22, 25, 54, 21, 56, 59, 6,  63, 57, 62, 11, 36, 20, 34, 44, 52};

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

} // namespace

std::string WbiKeyFromUrl(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = url.rfind('/');
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  return std::string(name);
}

std::string WbiMixingKey(std::string_view imgKey, std::string_view subKey) {
  const std::string both = std::string(imgKey) + std::string(subKey);
  if (both.size() < kMixingOrder.size())
    return {};
  std::string key;
  for (std::size_t i = 0; i < 32; ++i)
    key += both[std::size_t(kMixingOrder[i])];
  return key;
}

std::string WbiCleanValue(std::string_view value) {
  std::string out;
  for (const char c : value)
    if (c != '!' && c != '\'' && c != '(' && c != ')' && c != '*')
      out += c;
  return out;
}

std::string WbiCanonicalQuery(QueryParams params) {
  std::stable_sort(params.begin(), params.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string query;
  for (const auto &[name, value] : params) {
    if (!query.empty())
      query += '&';
    query += PercentEncode(name) + "=" + PercentEncode(WbiCleanValue(value));
  }
  return query;
}

std::string WbiRid(const QueryParams &params, std::string_view mixingKey) {
  return Md5Hex(WbiCanonicalQuery(params) + std::string(mixingKey));
}

std::string WbiSignedQuery(QueryParams params, std::string_view mixingKey, std::int64_t wts) {
  params.emplace_back("wts", std::to_string(wts));
  return WbiCanonicalQuery(params) + "&w_rid=" + WbiRid(params, mixingKey);
}

} // namespace vexmoor
