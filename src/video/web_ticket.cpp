#include "video/web_ticket.h"

#include "platform/hmac.h"
#include "video/device_id.h"

#include <simdjson.h>

#include <charconv>

namespace vexmoor {

namespace {

constexpr std::string_view kTicket = "bili_ticket";
constexpr std::string_view kTicketExpires = "bili_ticket_expires";

} // namespace

std::string TicketSignature(std::string_view key, std::int64_t ts) {
  return HmacSha256Hex(key, "ts" + std::to_string(ts));
}

std::string BuildTicketUrl(std::string_view webApi, std::string_view key, std::int64_t ts) {
  return std::string(webApi) +
         "/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket?key_id=ec02&hexsign=" +
         TicketSignature(key, ts) + "&context%5Bts%5D=" + std::to_string(ts) + "&csrf=";
}

std::optional<WebTicket> ParseTicketReply(const HttpReply &reply, std::int64_t now) {
  if (!reply.Ok() || reply.status != 200)
    return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  std::int64_t code = -1;
  std::string_view ticket;
  if (parser.parse(reply.body.data(), reply.body.size()).get(root) != simdjson::SUCCESS ||
      root["code"].get_int64().get(code) != simdjson::SUCCESS || code != 0 ||
      root["data"]["ticket"].get_string().get(ticket) != simdjson::SUCCESS || !IsCookieSafe(ticket))
    return std::nullopt;
  std::int64_t createdAt = 0;
  std::int64_t ttl = 0;
  WebTicket kept{std::string(ticket), now + kTicketLifetime};
  if (root["data"]["created_at"].get_int64().get(createdAt) == simdjson::SUCCESS &&
      root["data"]["ttl"].get_int64().get(ttl) == simdjson::SUCCESS && createdAt > 0 && ttl > 0 &&
      ttl <= 10 * kTicketLifetime && createdAt < INT64_MAX - ttl)
    kept.expiresAt = createdAt + ttl;
  return kept;
}

std::vector<std::string> TicketCookieLines(const WebTicket &ticket,
                                           std::span<const std::string> hosts) {
  const std::pair<std::string, std::string> cookies[] = {
      {std::string(kTicket), ticket.ticket},
      {std::string(kTicketExpires), std::to_string(ticket.expiresAt)}};
  return CookieLines(cookies, hosts, ticket.expiresAt);
}

std::optional<std::int64_t> KeptTicketExpiry(std::span<const std::string> lines) {
  bool hasTicket = false;
  std::optional<std::int64_t> expires;
  for (const std::string &line : lines) {
    const std::string_view name = CookieLineName(line);
    if (name == kTicket)
      hasTicket = true;
    if (name != kTicketExpires)
      continue;
    const std::string_view value = std::string_view(line).substr(line.rfind('\t') + 1);
    std::int64_t at = 0;
    auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), at);
    if (fault == std::errc() && end == value.data() + value.size())
      expires = at;
  }
  return hasTicket ? expires : std::nullopt;
}

bool ShouldRenewTicket(std::optional<std::int64_t> expiresAt, std::int64_t now) {
  return !expiresAt || now >= *expiresAt - kTicketRenewal;
}

} // namespace vexmoor
