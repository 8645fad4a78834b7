#include "platform/http.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vexmoor {

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

std::atomic<long> g_connectTimeoutMs{15000};
std::atomic<long> g_idleTimeoutMs{30000};

// The one client of the program: made at the first request, kept to the end.
// Requests are serialised on it; the program makes one at a time anyway.
class Client {
public:
  Client() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return;
    m_globalDone = true;
    m_handle = curl_easy_init();
    if (m_handle == nullptr)
      return;
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(m_handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
#if LIBCURL_VERSION_NUM >= 0x075500 // 7.85 replaced the bit mask by a list
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http");
#else
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP));
#endif
    // One connection per request, closed after it.
    curl_easy_setopt(m_handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(m_handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 0L);
    // A reply without a status line is still a reply: its bytes are the body.
    curl_easy_setopt(m_handle, CURLOPT_HTTP09_ALLOWED, 1L);
    // The body as it came: no Accept-Encoding is sent and nothing is decoded.
    curl_easy_setopt(m_handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(m_handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // Time-outs must not raise signals: the process runs threads (Qt's, the tests').
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &Client::OnBody);
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &Client::OnHeader);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, &Client::OnProgress);
  }
  ~Client() {
    if (m_handle != nullptr)
      curl_easy_cleanup(m_handle);
    if (m_globalDone)
      curl_global_cleanup();
  }
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  ByteSet Get(const std::string &connectUrl, const std::string &target) {
    std::lock_guard lock(m_mutex);
    if (m_handle == nullptr)
      return {};
    Transfer transfer;
    transfer.idle = std::chrono::milliseconds(g_idleTimeoutMs.load());
    transfer.lastByte = std::chrono::steady_clock::now();
    curl_easy_setopt(m_handle, CURLOPT_URL, connectUrl.c_str());
    curl_easy_setopt(m_handle, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, g_connectTimeoutMs.load());
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, &transfer);
    // Whatever the outcome, the bytes that arrived are the result: none when
    // nothing could be opened or sent, the bytes so far after a failed read.
    curl_easy_perform(m_handle);
    return std::move(transfer.body);
  }

private:
  struct Transfer {
    ByteSet body;
    std::chrono::steady_clock::time_point lastByte;
    std::chrono::milliseconds idle{0};
  };

  static size_t OnBody(char *data, size_t size, size_t count, void *user) {
    auto *transfer = static_cast<Transfer *>(user);
    try {
      transfer->body.append(data, size * count);
    } catch (...) {
      return 0; // no exception may cross libcurl; a short count ends the transfer
    }
    transfer->lastByte = std::chrono::steady_clock::now();
    return size * count;
  }

  static size_t OnHeader(char *, size_t size, size_t count, void *user) {
    static_cast<Transfer *>(user)->lastByte = std::chrono::steady_clock::now();
    return size * count;
  }

  // A gap between bytes, not a low average speed, ends the transfer.
  static int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *transfer = static_cast<Transfer *>(user);
    return std::chrono::steady_clock::now() - transfer->lastByte > transfer->idle ? 1 : 0;
  }

  std::mutex m_mutex;
  CURL *m_handle = nullptr;
  bool m_globalDone = false;
};

Client &TheClient() {
  static Client client;
  return client;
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

ByteSet HttpDownload(std::string_view url) {
  url = url.substr(0, url.find('#')); // a fragment is never sent
  // Encoding here too keeps a raw CR LF from ever reaching the request line.
  std::string encoded = EncodeForRequestTarget(url);
  if (!StartsWithHttpScheme(encoded))
    return {};

  std::unique_ptr<CURLU, CurlUrlDeleter> parts(curl_url());
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, encoded.c_str(), 0) != CURLUE_OK)
    return {};
  std::string host = UrlPart(parts.get(), CURLUPART_HOST, 0);
  std::string port = UrlPart(parts.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (host.empty() || port.empty())
    return {};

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

  return TheClient().Get("http://" + host + ":" + port + "/", target);
}

void SetHttpTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle) {
  g_connectTimeoutMs = static_cast<long>(connect.count());
  g_idleTimeoutMs = static_cast<long>(idle.count());
}

} // namespace vexmoor
