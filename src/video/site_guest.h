#pragma once

// How the JSON interface's client behaves towards the site: every request
// waits its turn (spaced out, never two at once, the wait cancellable), the
// device ids and the web ticket are sent from the first request on (kept
// beside the list, asked again when missing, old after a refusal, or near
// their end), and a login cookie file is read if given.

#include "platform/http_client.h"
#include "video/device_id.h"
#include "video/pacing.h"
#include "video/query_outcome.h"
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
  /// live for the run only. `now`: the wall clock in UTC seconds (the
  /// system's when empty).
  SiteGuest(const SiteSettings &settings, HttpClient &client, std::string cookieDirectory,
            std::function<std::int64_t()> now = {});

  /// Before a query or a round: at the run's first, the login cookies and the
  /// kept device cookie; device ids when there are none (or, after a
  /// refusal, when they are old); the web ticket when there is none or it
  /// lasts out within a day. Gives the failure that ends the round before it
  /// began: the site refused one of these requests or did not answer it (no
  /// reply, a 5xx). nullopt otherwise, also when the ids or the ticket could
  /// not be read from a reply (the round goes on without them).
  std::optional<QueryFailure> Prepare();

  /// Waits the request's turn and makes it; nullopt when cancelled meanwhile.
  std::optional<HttpReply> Ask(const std::function<HttpReply()> &request);

  /// The site refused a request: the ids are renewed when old, and after a
  /// failed risk check (-352) the ticket is asked again.
  void Refused(RefusalKind kind = RefusalKind::kNone);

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
  std::optional<QueryFailure> AskDeviceIds();
  std::optional<QueryFailure> AskTicket();
  void Keep();
  std::optional<HttpReply> Paced(const std::function<HttpReply()> &request);

  const SiteSettings &m_settings;
  HttpClient &m_client;
  std::string m_cookieDirectory;
  std::function<std::int64_t()> m_now;
  Pacing m_pacing;
  bool m_prepared = false;
  bool m_refused = false;
  int m_requests = 0;
  std::function<void()> m_between;
  bool m_interjected = false;
  bool m_inBetween = false;
  bool m_wantIds = true; // none held, and none given up on in this run
  DeviceCookies m_kept;  // the lines kept in the file: ids, b_nut, ticket
  std::optional<std::int64_t> m_lastAskedAt;
  std::optional<std::int64_t> m_ticketExpires;
  std::optional<std::int64_t> m_ticketAskedAt;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_cancelled = false;
};

} // namespace vexmoor
