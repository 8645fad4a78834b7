#pragma once

// How the JSON interface's client behaves towards the site: every request
// waits its turn (spaced out, never two at once, the wait cancellable), the
// device ids are sent from the first request on (kept beside the list, asked
// again after a refusal when old), and a login cookie file is read if given.

#include "platform/http_client.h"
#include "video/pacing.h"
#include "video/site_settings.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vexmoor {

class SiteGuest {
public:
  /// `cookieDirectory`: where vexmoor-cookies.txt is kept; empty: the ids
  /// live for the run only.
  SiteGuest(const SiteSettings &settings, HttpClient &client, std::string cookieDirectory);

  /// Before a query or a round: new ids after a refusal when they are old.
  void Prepare();

  /// Waits the request's turn and makes it; nullopt when cancelled meanwhile.
  /// The run's first request is preceded by the login cookies and the device
  /// ids (stored, or asked).
  std::optional<HttpReply> Ask(const std::function<HttpReply()> &request);

  /// The site refused a request.
  void Refused() { m_refused = true; }

  /// What runs, on the asking thread, when Interject asked for it and a
  /// request waits its turn: it may ask (its requests are paced as all).
  void SetBetweenRequests(std::function<void()> between);
  /// From any thread: the waiting request lets `between` go first.
  void Interject();

  /// Ends a wait at once, and every later one.
  void Cancel();
  bool Cancelled() const;

  Pacing &pacing() { return m_pacing; }

  /// Requests made so far (the collector's line counts a round's).
  int Requests() const { return m_requests; }

private:
  void FirstRequest();
  void AskDeviceIds();
  std::optional<HttpReply> Paced(const std::function<HttpReply()> &request);

  const SiteSettings &m_settings;
  HttpClient &m_client;
  std::string m_cookieDirectory;
  Pacing m_pacing;
  bool m_prepared = false;
  bool m_refused = false;
  int m_requests = 0;
  std::function<void()> m_between;
  bool m_interjected = false;
  bool m_inBetween = false;
  std::int64_t m_obtainedAt = 0;
  std::optional<std::int64_t> m_lastAskedAt;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_cancelled = false;
};

} // namespace vexmoor
