#include "platform/http_transfer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vexmoor {

namespace {

// The most that an announced length reserves at once: a liar's 16 MiB is
// not taken before its bytes come.
constexpr std::size_t kReserveLimit = 1u << 20;
// A compressed reply's body commonly decodes to several times its length.
constexpr std::size_t kDecodedGuess = 4;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos)
    return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

} // namespace

bool SameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::size_t OnHttpBody(char *data, std::size_t size, std::size_t count, void *user) {
  auto *transfer = static_cast<HttpTransfer *>(user);
  const std::size_t bytes = size * count;
  transfer->lastByte = std::chrono::steady_clock::now();
  std::string &body = transfer->body;
  // Counted after decoding, so that a small compressed reply cannot grow without bound.
  if (bytes > transfer->maxBody - std::min(transfer->maxBody, body.size())) {
    transfer->tooLarge = true;
    return 0;
  }
  try {
    // Room for the whole reply at its first bytes, rather than a copy at every doubling.
    if (body.empty() && transfer->announced > 0) {
      const std::size_t announced = std::min(transfer->announced, kReserveLimit);
      const std::size_t guess = transfer->encoded ? announced * kDecodedGuess : announced;
      body.reserve(std::max(bytes, std::min({guess, transfer->maxBody, kReserveLimit})));
    }
    body.append(data, bytes);
  } catch (...) {
    return 0; // no exception may cross libcurl; a short count ends the transfer
  }
  return bytes;
}

std::size_t OnHttpHeader(char *data, std::size_t size, std::size_t count, void *user) {
  auto *transfer = static_cast<HttpTransfer *>(user);
  const std::size_t bytes = size * count;
  transfer->lastByte = std::chrono::steady_clock::now();
  const std::string_view line(data, bytes);
  try {
    if (line.substr(0, 5) == "HTTP/") {
      transfer->headers.clear(); // a new reply (after "100 Continue") starts afresh
      transfer->announced = 0;
      transfer->encoded = false;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      const std::string_view name = Trimmed(line.substr(0, colon));
      const std::string_view value = Trimmed(line.substr(colon + 1));
      if (SameHeaderName(name, "Content-Length")) {
        std::size_t length = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        transfer->announced =
            error == std::errc() && end == value.data() + value.size() ? length : 0;
      } else if (SameHeaderName(name, "Content-Encoding")) {
        transfer->encoded = !value.empty() && !SameHeaderName(value, "identity");
      }
      transfer->headers.emplace_back(name, value);
    }
  } catch (...) {
    return 0;
  }
  return bytes;
}

} // namespace vexmoor
