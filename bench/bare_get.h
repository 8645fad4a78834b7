#pragma once

// The floor for the HTTP benchmarks: a bare libcurl easy handle doing the
// same HTTP/1.0 GET, one fresh connection each time, nothing else.

#include <curl/curl.h>

#include <string>

namespace vexmoor::bench {

class BareGet {
public:
  BareGet() : m_curl(curl_easy_init()) {
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &BareGet::Append);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_body);
  }
  ~BareGet() { curl_easy_cleanup(m_curl); }
  BareGet(const BareGet &) = delete;
  BareGet &operator=(const BareGet &) = delete;

  /// The body of one GET of `url`.
  const std::string &Get(const std::string &url) {
    m_body.clear();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_perform(m_curl);
    return m_body;
  }

private:
  static size_t Append(char *data, size_t size, size_t count, void *user) {
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
  }
  CURL *m_curl;
  std::string m_body;
};

} // namespace vexmoor::bench
