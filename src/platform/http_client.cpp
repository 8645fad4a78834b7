#include "platform/http_client.h"

#include "platform/files.h"
#include "platform/http_transfer.h"
#include "platform/request_target.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace vexmoor {

namespace {

using Clock = std::chrono::steady_clock;

// How often a running request looks at Cancel() and the idle time-out.
constexpr std::chrono::milliseconds kPollStep{50};

bool GlobalReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

const char *EnvironmentValue(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

HttpError ErrorOf(CURLcode code, bool tooLarge, bool connected) {
  if (tooLarge)
    return HttpError::kTooLarge;
  switch (code) {
  case CURLE_OK:
    return HttpError::kNone;
  case CURLE_UNSUPPORTED_PROTOCOL:
  case CURLE_URL_MALFORMAT:
    return HttpError::kBadUrl;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_CONNECT:
    return HttpError::kConnect;
  case CURLE_OPERATION_TIMEDOUT:
    return connected ? HttpError::kTimeout : HttpError::kConnect;
  case CURLE_FILESIZE_EXCEEDED:
    return HttpError::kTooLarge;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_CRL_BADFILE:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_SSL_ENGINE_INITFAILED:
  case CURLE_SSL_ENGINE_NOTFOUND:
  case CURLE_SSL_ENGINE_SETFAILED:
  case CURLE_USE_SSL_FAILED:
    return HttpError::kTls;
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_PARTIAL_FILE:
  case CURLE_GOT_NOTHING:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM:
  case CURLE_HTTP3:
    return HttpError::kCut;
  default:
    return HttpError::kOther;
  }
}

// A few words for people who debug; never shown as they are.
std::string Words(CURLcode code, const char *detail) {
  switch (code) {
  case CURLE_COULDNT_RESOLVE_HOST:
    return "host not found";
  case CURLE_COULDNT_CONNECT:
    return "connection refused";
  case CURLE_OPERATION_TIMEDOUT:
    return "timed out";
  case CURLE_PEER_FAILED_VERIFICATION:
    return "certificate not trusted";
  case CURLE_SSL_CONNECT_ERROR:
    return "TLS handshake failed";
  case CURLE_FILESIZE_EXCEEDED:
    return "reply over the size limit";
  default:
    break;
  }
  std::string words = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0')
    words += std::string(": ") + detail;
  return words;
}

struct SlistDeleter {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(Slist &list, const std::string &line) {
  curl_slist *grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr)
    return false;
  list.release();
  list.reset(grown);
  return true;
}

} // namespace

std::string HttpReply::Header(std::string_view name) const {
  for (const auto &[key, value] : headers)
    if (SameHeaderName(key, name))
      return value;
  return {};
}

struct HttpClient::Impl {
  HttpOptions options;
  CURLM *multi = nullptr;
  CURL *easy = nullptr;
  std::atomic<bool> cancelled{false};
  long connections = 0;
  std::string systemCaFile; // libcurl's built-in store, for when no variable names one
  std::string systemCaPath;
  Slist headers;               // the options' headers, made once for every request
  bool headersComplete = true; // false: memory ran out making them

  explicit Impl(HttpOptions givenOptions) : options(std::move(givenOptions)) {
    for (const std::string &line : options.headers)
      headersComplete = headersComplete && Append(headers, line);
    if (!GlobalReady())
      return;
    // A multi handle of our own: its wait can be woken by Cancel(), and its
    // connection cache lives as long as the client.
    multi = curl_multi_init();
    easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr)
      return;
    Configure();
    char *value = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &value) == CURLE_OK && value != nullptr)
      systemCaFile = value;
    value = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &value) == CURLE_OK && value != nullptr)
      systemCaPath = value;
  }

  ~Impl() {
    if (easy != nullptr)
      curl_easy_cleanup(easy);
    if (multi != nullptr)
      curl_multi_cleanup(multi);
  }

  void Configure() {
    long version = CURL_HTTP_VERSION_1_1;
    if (options.version == HttpOptions::Version::kHttp10)
      version = CURL_HTTP_VERSION_1_0;
    else if (options.version == HttpOptions::Version::kHttp2)
      version = CURL_HTTP_VERSION_2TLS;
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, version);
#if LIBCURL_VERSION_NUM >= 0x075500 // 7.85 replaced the bit mask by a list
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, options.protocols.c_str());
#else
    long mask = 0;
    if (options.protocols.find("http") != std::string::npos)
      mask |= CURLPROTO_HTTP;
    if (options.protocols.find("https") != std::string::npos)
      mask |= CURLPROTO_HTTPS;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, mask);
#endif
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, options.allowHttp09 ? 1L : 0L);
    if (options.acceptEncoding) {
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl decodes
    } else {
      // The body as it came: no Accept-Encoding is sent and nothing is decoded.
      curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    if (!options.reuseConnections) {
      curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    } else {
      // Kept across the pauses between rounds and the back-off after a
      // refusal; a connection the server closed meanwhile is noticed and
      // replaced by libcurl.
      curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 86400L);
      curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBody));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    // Time-outs must not raise signals: the process runs threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnHttpBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHttpHeader);
    if (options.cookies)
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the engine on, no file read
  }

  // As the curl tool does: CURL_CA_BUNDLE, else SSL_CERT_FILE (and
  // SSL_CERT_DIR), else the system's store; read at every request, as the
  // tool reads them at every run. A failed check is a failure, never retried
  // without it.
  void SetAuthorities() {
    const char *file = nullptr;
    const char *dir = nullptr;
    if (const char *bundle = EnvironmentValue("CURL_CA_BUNDLE")) {
      file = bundle;
    } else {
      file = EnvironmentValue("SSL_CERT_FILE");
      dir = EnvironmentValue("SSL_CERT_DIR");
    }
    if (file == nullptr && dir == nullptr) {
      file = systemCaFile.empty() ? nullptr : systemCaFile.c_str();
      dir = systemCaPath.empty() ? nullptr : systemCaPath.c_str();
    }
    curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
  }

  HttpReply Perform(const std::string &url, const std::string *target, bool head,
                    const std::vector<std::string> &extra, const std::string *postBody = nullptr) {
    HttpReply reply;
    if (multi == nullptr || easy == nullptr) {
      reply.error = HttpError::kOther;
      reply.detail = "no HTTP client";
      return reply;
    }
    if (cancelled) {
      reply.error = HttpError::kCancelled;
      reply.detail = "cancelled";
      return reply;
    }
    // A request with headers of its own gets a list of its own.
    Slist withExtra;
    bool listed = headersComplete;
    if (!extra.empty())
      for (const std::vector<std::string> *list :
           std::initializer_list<const std::vector<std::string> *>{&options.headers, &extra})
        for (const std::string &line : *list)
          listed = listed && Append(withExtra, line);
    if (!listed) {
      reply.error = HttpError::kOther;
      reply.detail = "out of memory";
      return reply;
    }

    // The query goes out as written, libcurl parsing the rest (see request_target.h).
    const char *parsedUrl = url.c_str();
    const char *requestTarget = target != nullptr ? target->c_str() : nullptr;
    std::string shortUrl;
    if (target == nullptr && !ProxyConfigured())
      if (const std::optional<RequestTarget> split = SplitRequestTarget(url)) {
        shortUrl.assign(split->parsed);
        parsedUrl = shortUrl.c_str();
        requestTarget = split->target.data(); // a suffix of url, so it ends with its NUL
      }

    HttpTransfer transfer;
    transfer.maxBody = options.maxBody;
    transfer.lastByte = Clock::now();
    transfer.headers.reserve(16);
    char detail[CURL_ERROR_SIZE] = {};
    SetAuthorities();
    curl_easy_setopt(easy, CURLOPT_URL, parsedUrl);
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, requestTarget);
    if (head) {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (postBody != nullptr) {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, extra.empty() ? headers.get() : withExtra.get());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);

    CURLcode code = CURLE_OK;
    HttpError ours = HttpError::kNone;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      ours = HttpError::kOther;
      reply.detail = "cannot start the request";
    } else {
      code = Run(transfer, ours, reply.detail);
      curl_multi_remove_handle(multi, easy);
    }

    long opened = 0;
    if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK)
      connections += opened;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    // Nothing of this request may be reached from the handle afterwards.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (postBody != nullptr)
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);

    reply.error =
        ours != HttpError::kNone ? ours : ErrorOf(code, transfer.tooLarge, connectTime > 0);
    if (reply.error != HttpError::kNone && reply.detail.empty())
      reply.detail = transfer.tooLarge ? "reply over the size limit" : Words(code, detail);
    reply.headers = std::move(transfer.headers);
    if (reply.Ok() || options.keepPartialBody)
      reply.body = std::move(transfer.body);
    return reply;
  }

  // Drives the one transfer, waking at least every kPollStep to look at
  // Cancel() and the gap since the last byte.
  CURLcode Run(const HttpTransfer &transfer, HttpError &ours, std::string &why) {
    while (true) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        ours = HttpError::kOther;
        why = "transfer failed";
        return CURLE_OK;
      }
      if (running == 0)
        break;
      if (cancelled) {
        ours = HttpError::kCancelled;
        why = "cancelled";
        return CURLE_OK;
      }
      // A gap between bytes, not a low average speed, ends the transfer.
      const auto quiet = Clock::now() - transfer.lastByte;
      if (quiet > options.idleTimeout) {
        ours = HttpError::kTimeout;
        why = "no byte for " + std::to_string(options.idleTimeout.count()) + " ms";
        return CURLE_OK;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          options.idleTimeout - quiet + std::chrono::milliseconds(1));
      const int wait =
          static_cast<int>(std::clamp(left, std::chrono::milliseconds(1), kPollStep).count());
      curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
    int queued = 0;
    CURLcode code = CURLE_OK;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        code = message->data.result;
    return code;
  }
};

HttpClient::HttpClient(HttpOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpReply HttpClient::Get(const std::string &url, const std::vector<std::string> &extra) {
  return m_impl->Perform(url, nullptr, false, extra);
}

HttpReply HttpClient::GetTarget(const std::string &originUrl, const std::string &target,
                                const std::vector<std::string> &extra) {
  return m_impl->Perform(originUrl, &target, false, extra);
}

HttpReply HttpClient::Head(const std::string &url, const std::vector<std::string> &extra) {
  return m_impl->Perform(url, nullptr, true, extra);
}

HttpReply HttpClient::Post(const std::string &url, const std::string &body,
                           const std::vector<std::string> &extra) {
  return m_impl->Perform(url, nullptr, false, extra, &body);
}

void HttpClient::Cancel() {
  m_impl->cancelled = true;
  if (m_impl->multi != nullptr)
    curl_multi_wakeup(m_impl->multi);
}

void HttpClient::ResetCancel() { m_impl->cancelled = false; }

bool HttpClient::LoadCookies(const std::string &path) {
  if (!m_impl->options.cookies || m_impl->easy == nullptr)
    return false;
  // Read here and handed over line by line: libcurl never learns the path,
  // so it can never write the file back. Only a small regular file is read,
  // without blocking: a FIFO or a device never holds the worker.
  const FileRead read = ReadSmallFile(path);
  if (!read.exists || read.fault)
    return false;
  std::string_view rest = read.bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || (line.front() == '#' && line.rfind("#HttpOnly_", 0) != 0))
      continue;
    curl_easy_setopt(m_impl->easy, CURLOPT_COOKIELIST, line.c_str());
  }
  return true;
}

void HttpClient::AddCookie(const std::string &netscapeLine) {
  if (m_impl->options.cookies && m_impl->easy != nullptr)
    curl_easy_setopt(m_impl->easy, CURLOPT_COOKIELIST, netscapeLine.c_str());
}

std::vector<std::string> HttpClient::Cookies() const {
  std::vector<std::string> cookies;
  curl_slist *list = nullptr;
  if (m_impl->easy == nullptr ||
      curl_easy_getinfo(m_impl->easy, CURLINFO_COOKIELIST, &list) != CURLE_OK)
    return cookies;
  for (curl_slist *item = list; item != nullptr; item = item->next)
    cookies.emplace_back(item->data);
  curl_slist_free_all(list);
  return cookies;
}

const HttpOptions &HttpClient::Options() const { return m_impl->options; }

long HttpClient::ConnectionsOpened() const { return m_impl->connections; }

} // namespace vexmoor
