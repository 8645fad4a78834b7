/*
 * Performs a GET through a client that belongs to the calling thread and turns the outcome into
 * either a full reply or a few words of error. The options are built afresh for every call from
 * fixed values and two time-outs shared by all threads.
 */
#include "platform/web_http.h"

#include "platform/browser_identity.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace vexmoor {

namespace {

// Atomic because any thread may read them during a store. The two are stored one after the other,
// so a request in between can see one new and one old value.
std::atomic<long> g_connectTimeoutMs{15000};
std::atomic<long> g_idleTimeoutMs{30000};

HttpOptions WebOptions() {
  HttpOptions options;
  options.version = HttpOptions::Version::kHttp11;
  options.headers = {std::string("User-Agent: ") + kBrowserUserAgent,
                     "Accept: application/json, text/plain, */*"};
  options.acceptEncoding = true;
  options.maxBody = kWebReplyLimit;
  options.connectTimeout = std::chrono::milliseconds(g_connectTimeoutMs.load());
  options.idleTimeout = std::chrono::milliseconds(g_idleTimeoutMs.load());
  return options;
}

std::string Words(const HttpReply &reply) {
  switch (reply.error) {
  // The size in this text is written out by hand and has to change together with kWebReplyLimit.
  case HttpError::kTooLarge:
    return "reply over 16 MiB";
  case HttpError::kTimeout:
    return "timed out";
  default:
    return reply.detail;
  }
}

} // namespace

std::string WebReply::Header(std::string_view name) const {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // Sizes are compared first, since std::equal would otherwise read past a shorter name.
  for (const auto &[key, value] : headers)
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); }))
      return value;
  return {};
}

WebReply WebGet(const std::string &url, const std::string &referer) {
  // One client per thread, remade when a test changes the time-outs.
  thread_local std::unique_ptr<HttpClient> client;
  const HttpOptions wanted = WebOptions();
  // Only the time-outs are compared because the other options are the same on every call; an
  // option that starts to vary must be added here, or an old client would keep its old value.
  if (!client || client->Options().connectTimeout != wanted.connectTimeout ||
      client->Options().idleTimeout != wanted.idleTimeout)
    client = std::make_unique<HttpClient>(wanted);
  std::vector<std::string> extra;
  if (!referer.empty())
    extra.push_back("Referer: " + referer);
  HttpReply got = client->Get(url, extra);
  WebReply reply;
  if (!got.Ok()) {
    reply.error = Words(got);
    return reply;
  }
  reply.received = true;
  reply.status = got.status;
  reply.headers = std::move(got.headers);
  reply.body = std::move(got.body);
  return reply;
}

void SetWebTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds idle) {
  g_connectTimeoutMs = static_cast<long>(connect.count());
  g_idleTimeoutMs = static_cast<long>(idle.count());
}

} // namespace vexmoor
