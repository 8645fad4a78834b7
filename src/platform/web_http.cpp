#include "platform/web_http.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace vexmoor {

namespace {

constexpr char kBrowserUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                     "(KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

std::atomic<long> g_connectTimeoutMs{15000};
std::atomic<long> g_idleTimeoutMs{30000};

struct Transfer {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::steady_clock::time_point lastByte;
  std::chrono::milliseconds idle{0};
  bool tooLarge = false;
};

size_t OnBody(char *data, size_t size, size_t count, void *user) {
  auto *transfer = static_cast<Transfer *>(user);
  const size_t bytes = size * count;
  // Counted after decoding, so a small compressed reply cannot grow without bound.
  if (bytes > kWebReplyLimit - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;
  }
  try {
    transfer->body.append(data, bytes);
  } catch (...) {
    return 0; // no exception may cross libcurl
  }
  transfer->lastByte = std::chrono::steady_clock::now();
  return bytes;
}

std::string Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos)
    return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
  auto *transfer = static_cast<Transfer *>(user);
  const size_t bytes = size * count;
  transfer->lastByte = std::chrono::steady_clock::now();
  std::string_view line(data, bytes);
  try {
    if (line.substr(0, 5) == "HTTP/") {
      transfer->headers.clear(); // a new reply (after "100 Continue") starts afresh
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      transfer->headers.emplace_back(Trimmed(line.substr(0, colon)),
                                     Trimmed(line.substr(colon + 1)));
    }
  } catch (...) {
    return 0;
  }
  return bytes;
}

int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *transfer = static_cast<Transfer *>(user);
  return std::chrono::steady_clock::now() - transfer->lastByte > transfer->idle ? 1 : 0;
}

const char *EnvironmentValue(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string Failure(CURLcode code, const Transfer &transfer, const char *detail) {
  if (transfer.tooLarge)
    return "reply over 16 MiB";
  switch (code) {
  case CURLE_COULDNT_RESOLVE_HOST:
    return "host not found";
  case CURLE_COULDNT_CONNECT:
    return "connection refused";
  case CURLE_OPERATION_TIMEDOUT:
  case CURLE_ABORTED_BY_CALLBACK:
    return "timed out";
  case CURLE_PEER_FAILED_VERIFICATION:
    return "certificate not trusted";
  case CURLE_SSL_CONNECT_ERROR:
    return "TLS handshake failed";
  default:
    break;
  }
  std::string words = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0')
    words += std::string(": ") + detail;
  return words;
}

struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

struct SlistDeleter {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

std::string WebReply::Header(std::string_view name) const {
  for (const auto &[key, value] : headers) {
    if (key.size() != name.size())
      continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      same = lower(key[i]) == lower(name[i]);
    }
    if (same)
      return value;
  }
  return {};
}

WebReply WebGet(const std::string &url, const std::string &referer) {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  WebReply reply;
  // One handle per thread, reset before each request: nothing of one request
  // (options, connections) carries over to the next, and no thread shares it.
  thread_local std::unique_ptr<CURL, CurlDeleter> handle(ready ? curl_easy_init() : nullptr);
  if (!handle) {
    reply.error = "no HTTP client";
    return reply;
  }
  CURL *curl = handle.get();
  curl_easy_reset(curl);
  Transfer transfer;
  transfer.idle = std::chrono::milliseconds(g_idleTimeoutMs.load());
  transfer.lastByte = std::chrono::steady_clock::now();
  char detail[CURL_ERROR_SIZE] = {};

  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, "Accept: application/json, text/plain, */*"));
  if (!referer.empty() && headers)
    curl_slist_append(headers.get(), ("Referer: " + referer).c_str());

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kBrowserUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl decodes
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // As the curl tool does: CURL_CA_BUNDLE, else SSL_CERT_FILE (and SSL_CERT_DIR).
  if (const char *bundle = EnvironmentValue("CURL_CA_BUNDLE")) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
  } else {
    if (const char *file = EnvironmentValue("SSL_CERT_FILE"))
      curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char *dir = EnvironmentValue("SSL_CERT_DIR"))
      curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
  }
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kWebReplyLimit));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, g_connectTimeoutMs.load());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    reply.error =
        code == CURLE_FILESIZE_EXCEEDED ? "reply over 16 MiB" : Failure(code, transfer, detail);
    return reply;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.received = true;
  reply.headers = std::move(transfer.headers);
  reply.body = std::move(transfer.body);
  return reply;
}

void SetWebTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle) {
  g_connectTimeoutMs = static_cast<long>(connect.count());
  g_idleTimeoutMs = static_cast<long>(idle.count());
}

} // namespace vexmoor
