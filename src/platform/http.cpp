#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vexmoor {

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

std::mutex g_sharedMutex;
std::chrono::milliseconds g_connectTimeout{15000};
std::chrono::milliseconds g_idleTimeout{30000};

// The shared client of HttpDownload(url): made at the first request, kept to
// the end, remade when a test changes its time-outs.
HttpClient &SharedClient() {
  static std::unique_ptr<HttpClient> client;
  static std::chrono::milliseconds connect{0}, idle{0};
  if (!client || connect != g_connectTimeout || idle != g_idleTimeout) {
    HttpOptions options = HttpDownloadOptions();
    options.connectTimeout = connect = g_connectTimeout;
    options.idleTimeout = idle = g_idleTimeout;
    client = std::make_unique<HttpClient>(std::move(options));
  }
  return *client;
}

bool StartsWithHttpScheme(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size())
    return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i])
      return false;
  }
  return true;
}

struct CurlUrlDeleter {
  void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU *url, CURLUPart part, unsigned flags) {
  char *value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr)
    return {};
  std::string result(value);
  curl_free(value);
  return result;
}

} // namespace

std::string EncodeForRequestTarget(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || kUnsafe.find(c) != std::string_view::npos) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

HttpOptions HttpDownloadOptions() {
  HttpOptions options;
  options.version = HttpOptions::Version::kHttp10;
  options.headers = {std::string("User-Agent: ") + kUserAgent, "Accept: */*"};
  options.acceptEncoding = false;
  options.keepPartialBody = true;
  options.protocols = "http";
  options.allowHttp09 = true;
  options.reuseConnections = false;
  return options;
}

HttpReply HttpDownloadReply(std::string_view url, HttpClient &client) {
  HttpReply bad;
  bad.error = HttpError::kBadUrl;
  bad.detail = "not an http:// address with a host";
  url = url.substr(0, url.find('#')); // a fragment is never sent
  // Encoding here too keeps a raw CR LF from ever reaching the request line.
  std::string encoded = EncodeForRequestTarget(url);
  if (!StartsWithHttpScheme(encoded))
    return bad;

  std::unique_ptr<CURLU, CurlUrlDeleter> parts(curl_url());
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, encoded.c_str(), 0) != CURLUE_OK)
    return bad;
  std::string host = UrlPart(parts.get(), CURLUPART_HOST, 0);
  std::string port = UrlPart(parts.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (host.empty() || port.empty())
    return bad;

  // The request target is cut from the URL itself, not rebuilt by libcurl, so
  // that it goes on the wire exactly as built.
  std::string_view rest = std::string_view(encoded).substr(7);
  size_t start = rest.find_first_of("/?");
  std::string target = "/";
  if (start != std::string_view::npos) {
    if (rest[start] == '/')
      target.clear();
    target.append(rest.substr(start));
  }
  return client.GetTarget("http://" + host + ":" + port + "/", target);
}

ByteSet HttpDownload(std::string_view url, HttpClient &client) {
  HttpReply reply = HttpDownloadReply(url, client);
  // The bytes so far count after a failed read, but never a part of a body
  // that was too large, nor one of a request that was cancelled.
  if (reply.error == HttpError::kTooLarge || reply.error == HttpError::kCancelled)
    return {};
  return std::move(reply.body);
}

ByteSet HttpDownload(std::string_view url) {
  std::lock_guard lock(g_sharedMutex);
  return HttpDownload(url, SharedClient());
}

void SetHttpTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle) {
  std::lock_guard lock(g_sharedMutex);
  g_connectTimeout = connect;
  g_idleTimeout = idle;
}

} // namespace vexmoor
