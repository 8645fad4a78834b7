#include "video/site_guest.h"

#include "video/device_id.h"

#include <ctime>
#include <vector>

namespace vexmoor {

namespace {

std::int64_t WallNow() { return std::int64_t(std::time(nullptr)); }

constexpr std::int64_t kCookieLifetime = 365LL * 24 * 60 * 60;

} // namespace

SiteGuest::SiteGuest(const SiteSettings &settings, HttpClient &client, std::string cookieDirectory)
    : m_settings(settings), m_client(client), m_cookieDirectory(std::move(cookieDirectory)),
      m_pacing(settings.refreshInterval, {}, settings.requestGap) {}

void SiteGuest::Prepare() {
  if (m_prepared && m_refused && ShouldRenewDeviceIds(true, m_obtainedAt, m_lastAskedAt, WallNow()))
    AskDeviceIds();
  m_refused = false;
}

void SiteGuest::FirstRequest() {
  m_prepared = true;
  // Read by libcurl as it is; its cookies go only to the domains they name.
  if (!m_settings.loginCookies.empty())
    m_client.LoadCookies(m_settings.loginCookies);
  std::optional<DeviceCookies> stored;
  if (!m_cookieDirectory.empty())
    stored = DeviceIdStore(m_cookieDirectory).Load();
  if (!stored) {
    AskDeviceIds();
    return;
  }
  for (const std::string &line : stored->lines)
    m_client.AddCookie(line);
  m_obtainedAt = stored->obtainedAt;
}

void SiteGuest::AskDeviceIds() {
  m_lastAskedAt = WallNow();
  const std::optional<HttpReply> reply =
      Paced([this] { return m_client.Get(BuildDeviceIdUrl(m_settings.webApi)); });
  const std::optional<DeviceIds> ids = reply ? ParseDeviceIds(*reply) : std::nullopt;
  if (!ids)
    return; // asked without them; the next run asks again
  std::vector<std::string> hosts{m_settings.webApi};
  // b_nut comes from the pages' host when it shares the ids' domain; the ids
  // go with that request already.
  std::optional<std::string> bNut;
  if (CookieDomain(m_settings.pageHost) == CookieDomain(m_settings.webApi)) {
    hosts.push_back(m_settings.pageHost);
    for (const std::string &line :
         DeviceCookieLines(*ids, std::nullopt, hosts, WallNow() + kCookieLifetime))
      m_client.AddCookie(line);
    // Over https, unless the site in use is asked over plain http (a loopback one).
    const std::string scheme = m_settings.webApi.rfind("http://", 0) == 0 ? "http://" : "https://";
    if (std::optional<HttpReply> home =
            Paced([&] { return m_client.Head(scheme + m_settings.pageHost + "/"); });
        home && home->Ok())
      bNut = ParseBNut(*home);
  }
  const std::int64_t now = WallNow();
  DeviceCookies cookies{DeviceCookieLines(*ids, bNut, hosts, now + kCookieLifetime), now};
  for (const std::string &line : cookies.lines)
    m_client.AddCookie(line);
  m_obtainedAt = now;
  // Only these lines are kept: the client's own may hold a login.
  if (!m_cookieDirectory.empty())
    DeviceIdStore(m_cookieDirectory).Save(cookies);
}

std::optional<HttpReply> SiteGuest::Ask(const std::function<HttpReply()> &request) {
  if (!m_prepared)
    FirstRequest();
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
