#pragma once

// The site's web ticket (bili_ticket): a token its pages ask for with a
// signed request and then send as a cookie; it lasts three days. Pure: builds
// the request and reads the reply; SiteGuest asks it.

#include "platform/http_client.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// The hex HMAC-SHA256 of "ts" followed by the decimal `ts` under `key`.
std::string TicketSignature(std::string_view key, std::int64_t ts);

/// "<webApi>/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket?key_id=ec02&
/// hexsign=H&context%5Bts%5D=T&csrf=", to be POSTed with an empty body: T the
/// time in seconds, H its TicketSignature. The brackets are percent-encoded
/// as a browser's URLSearchParams writes them; the site decodes the name.
std::string BuildTicketUrl(std::string_view webApi, std::string_view key, std::int64_t ts);

struct WebTicket {
  std::string ticket;
  std::int64_t expiresAt = 0; ///< UTC seconds
};

/// Code 0 with a cookie-safe data.ticket; it lasts out at data.created_at
/// plus data.ttl (`now` plus three days for a missing one). nullopt for any
/// other reply.
std::optional<WebTicket> ParseTicketReply(const HttpReply &reply, std::int64_t now);

/// The cookie lines of a ticket: bili_ticket and bili_ticket_expires, for
/// the domains of `hosts`, expiring with it.
std::vector<std::string> TicketCookieLines(const WebTicket &ticket,
                                           std::span<const std::string> hosts);

/// When the ticket among kept cookie lines lasts out (its
/// bili_ticket_expires); nullopt when they hold none.
std::optional<std::int64_t> KeptTicketExpiry(std::span<const std::string> lines);

/// A ticket is asked when there is none, or a day before it lasts out.
bool ShouldRenewTicket(std::optional<std::int64_t> expiresAt, std::int64_t now);

inline constexpr std::int64_t kTicketLifetime = 3 * 24 * 3600;
inline constexpr std::int64_t kTicketRenewal = 24 * 3600; ///< before the end

} // namespace vexmoor
