#include "video/site_guest.h"

#include "video/batch_query.h"
#include "video/web_ticket.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace vexmoor {

namespace {

constexpr std::int64_t kCookieLifetime = 365LL * 24 * 60 * 60;
constexpr std::int64_t kHour = 3600;

bool IsTicketLine(const std::string &line) {
  const std::string_view name = CookieLineName(line);
  return name == "bili_ticket" || name == "bili_ticket_expires";
}

// Why a reply to one of the guest's own requests ends the round: no answer,
// a refusal by status, code or challenge; nullopt when it may be read.
std::optional<QueryFailure> StopAt(const HttpReply &reply) {
  if (std::optional<QueryFailure> stop = StopBeforeReading(reply))
    return stop;
  return reply.Ok() ? RefusalInBody(reply) : std::nullopt;
}

QueryFailure CancelledFailure() {
  QueryFailure failure;
  failure.kind = FailureKind::kCancelled;
  return failure;
}

} // namespace

SiteGuest::SiteGuest(const SiteSettings &settings, HttpClient &client, std::string cookieDirectory,
                     std::function<std::int64_t()> now)
    : m_settings(settings), m_client(client), m_cookieDirectory(std::move(cookieDirectory)),
      m_now(std::move(now)), m_pacing(settings.refreshInterval, {}, settings.requestGap) {
  if (!m_now)
    m_now = [] { return std::int64_t(std::time(nullptr)); };
}

std::optional<QueryFailure> SiteGuest::Prepare() {
  if (!m_prepared)
    FirstRequest();
  std::optional<QueryFailure> stop;
  if (m_wantIds ||
      (m_refused && ShouldRenewDeviceIds(true, m_kept.obtainedAt, m_lastAskedAt, m_now())))
    stop = AskDeviceIds();
  m_refused = false;
  // Once an hour at most, so that a site that gives none is not asked every round.
  const std::int64_t now = m_now();
  if (!stop && ShouldRenewTicket(m_ticketExpires, now) &&
      (!m_ticketAskedAt || now - *m_ticketAskedAt >= kHour))
    stop = AskTicket();
  if (stop && stop->kind == FailureKind::kRefused)
    Refused(stop->refusal);
  return stop;
}

void SiteGuest::FirstRequest() {
  m_prepared = true;
  // Read by libcurl as it is; its cookies go only to the domains they name.
  if (!m_settings.loginCookies.empty())
    m_client.LoadCookies(m_settings.loginCookies);
  std::optional<DeviceCookies> stored;
  if (!m_cookieDirectory.empty())
    stored = DeviceIdStore(m_cookieDirectory).Load();
  if (!stored)
    return;
  for (const std::string &line : stored->lines)
    m_client.AddCookie(line);
  m_kept = std::move(*stored);
  m_ticketExpires = KeptTicketExpiry(m_kept.lines);
  m_wantIds = std::all_of(m_kept.lines.begin(), m_kept.lines.end(), IsTicketLine);
}

std::optional<QueryFailure> SiteGuest::AskDeviceIds() {
  m_lastAskedAt = m_now();
  const std::optional<HttpReply> reply =
      Paced([this] { return m_client.Get(BuildDeviceIdUrl(m_settings.webApi)); });
  if (!reply)
    return CancelledFailure();
  if (std::optional<QueryFailure> stop = StopAt(*reply))
    return stop; // asked again before the next round
  m_wantIds = false;
  const std::optional<DeviceIds> ids = ParseDeviceIds(*reply);
  if (!ids)
    return std::nullopt; // asked without them; the next run asks again
  std::vector<std::string> hosts{m_settings.webApi};
  // b_nut comes from the pages' host when it shares the ids' domain (the ids
  // go with that request already); when it sets none, the time of the first
  // visit stands for it, as a browser's first page gets it.
  std::optional<std::string> bNut;
  if (CookieDomain(m_settings.pageHost) == CookieDomain(m_settings.webApi)) {
    hosts.push_back(m_settings.pageHost);
    for (const std::string &line :
         DeviceCookieLines(*ids, std::nullopt, hosts, m_now() + kCookieLifetime))
      m_client.AddCookie(line);
    // Over https, unless the site in use is asked over plain http (a loopback one).
    const std::string scheme = m_settings.webApi.rfind("http://", 0) == 0 ? "http://" : "https://";
    if (std::optional<HttpReply> home =
            Paced([&] { return m_client.Head(scheme + m_settings.pageHost + "/"); });
        home && home->Ok())
      bNut = ParseBNut(*home);
  }
  const std::int64_t now = m_now();
  if (!bNut)
    bNut = std::to_string(now);
  std::vector<std::string> lines = DeviceCookieLines(*ids, bNut, hosts, now + kCookieLifetime);
  for (const std::string &line : lines)
    m_client.AddCookie(line);
  // The ticket stays with the new ids.
  for (const std::string &line : m_kept.lines)
    if (IsTicketLine(line))
      lines.push_back(line);
  m_kept = {std::move(lines), now};
  Keep();
  return std::nullopt;
}

std::optional<QueryFailure> SiteGuest::AskTicket() {
  const std::int64_t ts = m_now();
  m_ticketAskedAt = ts;
  const std::optional<HttpReply> reply = Paced([&] {
    return m_client.Post(BuildTicketUrl(m_settings.webApi, m_settings.ticketKey, ts), {});
  });
  if (!reply)
    return CancelledFailure();
  // Only a site that does not answer, or refuses by status, ends the round:
  // the ticket itself may be missed.
  if (std::optional<QueryFailure> stop = StopBeforeReading(*reply))
    return stop;
  const std::optional<WebTicket> ticket = ParseTicketReply(*reply, m_now());
  if (!ticket)
    return std::nullopt;
  std::vector<std::string> hosts{m_settings.webApi};
  if (CookieDomain(m_settings.pageHost) == CookieDomain(m_settings.webApi))
    hosts.push_back(m_settings.pageHost);
  std::erase_if(m_kept.lines, IsTicketLine);
  for (std::string &line : TicketCookieLines(*ticket, hosts)) {
    m_client.AddCookie(line);
    m_kept.lines.push_back(std::move(line));
  }
  m_ticketExpires = ticket->expiresAt;
  Keep();
  return std::nullopt;
}

void SiteGuest::Refused(RefusalKind kind) {
  m_refused = true;
  if (kind == RefusalKind::kRiskCheck)
    m_ticketExpires.reset();
}

void SiteGuest::Keep() {
  // Only these lines are kept: the client's own may hold a login.
  if (!m_cookieDirectory.empty())
    DeviceIdStore(m_cookieDirectory).Save(m_kept);
}

std::optional<HttpReply> SiteGuest::Ask(const std::function<HttpReply()> &request) {
  return Paced(request);
}

std::optional<HttpReply> SiteGuest::Paced(const std::function<HttpReply()> &request) {
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_cancelled)
        return std::nullopt;
      // What was asked to go first (a person's add) takes this turn; this
      // request waits for the next.
      if (m_interjected && !m_inBetween && m_between) {
        m_interjected = false;
        m_inBetween = true;
        lock.unlock();
        m_between();
        lock.lock();
        m_inBetween = false;
        continue;
      }
      const PaceTime at = m_pacing.NextRequestAt();
      if (at <= PaceClock::now())
        break;
      m_wake.wait_until(lock, at);
    }
    m_pacing.RequestStarted(PaceClock::now());
    ++m_requests;
  }
  HttpReply reply = request();
  const std::lock_guard lock(m_mutex);
  m_pacing.RequestEnded(PaceClock::now());
  if (reply.error == HttpError::kCancelled)
    return std::nullopt;
  return reply;
}

void SiteGuest::SetBetweenRequests(std::function<void()> between) {
  const std::lock_guard lock(m_mutex);
  m_between = std::move(between);
}

void SiteGuest::Interject() {
  {
    const std::lock_guard lock(m_mutex);
    m_interjected = true;
  }
  m_wake.notify_all();
}

void SiteGuest::Cancel() {
  {
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
  }
  m_wake.notify_all();
}

bool SiteGuest::Cancelled() const {
  const std::lock_guard lock(m_mutex);
  return m_cancelled;
}

} // namespace vexmoor
