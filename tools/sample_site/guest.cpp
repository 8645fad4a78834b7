// How the sample site treats its guests: device ids and their cookie, the
// batch interface, and the ban of a burst.

#include "platform/hmac.h"
#include "sample_site/json_reply.h"
#include "sample_site/sample_site.h"
#include "video/video_id.h"

#include <cstdio>
#include <ctime>

namespace vexmoor::site {

namespace {

// Mixes a serial into 64 well-spread bits (splitmix64).
std::uint64_t Mix(std::uint64_t x) {
  // Every step can be undone (an addition, shifts folded in by xor, products with odd constants),
  // so two different serials never mix to the same value.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Five digits that only the sample site's own ids carry, so that it knows its
// ids again after a restart without keeping them.
unsigned Check(std::string_view hex) {
  // The fixed prefix is hashed before the id, so the digits depend on both. The casts to unsigned
  // char keep bytes from 0x80 up from being sign-extended. The remainder may be short, such as 42;
  // the callers pad it to "00042".
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : std::string_view("vexmoor-sample-site:"))
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  for (char c : hex)
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return static_cast<unsigned>(hash % 100000);
}

// "8-4-4-4-12" upper-case hex digits, as the site's ids begin.
std::string UuidText(std::uint64_t high, std::uint64_t low) {
  // The text is 36 characters and its terminator. The masks hold each group to its width, which
  // matters because IsDeviceId looks for the check digits at offset 36.
  char text[40];
  std::snprintf(text, sizeof text, "%08llX-%04llX-%04llX-%04llX-%012llX",
                static_cast<unsigned long long>(high >> 32),
                static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                static_cast<unsigned long long>(high & 0xFFFF),
                static_cast<unsigned long long>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// An id is 36 characters of hex groups, five check digits and "infoc", 46 in all. IsDeviceId takes
// it apart by these lengths, so the two must change together.
std::string Buvid3(std::uint64_t serial) {
  const std::string hex = UuidText(Mix(serial), Mix(serial ^ 0x5A5A5A5Aull));
  char check[8];
  std::snprintf(check, sizeof check, "%05u", Check(hex));
  return hex + check + "infoc";
}

// What the sample site's tickets are signed with, so that it knows them again
// after a restart without keeping them.
constexpr std::string_view kTicketSecret = "vexmoor-sample-site-ticket";

bool IsIpOrLocal(std::string_view host) {
  if (host == "localhost")
    return true;
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9'))
      return false;
  return true;
}

// "; domain=.example.com" for a named host, nothing for loopback (a cookie
// of an address belongs to that address alone).
std::string DomainAttribute(const Request &request) {
  std::string host = request.Header("Host");
  host = host.substr(0, host.find(':'));
  if (host.empty() || IsIpOrLocal(host))
    return {};
  // Keeps the last two labels: for "a.b.example.com" the search finds the dot before "com", then
  // the one before "example". "example.com" has no second dot and is used whole. A dot at position
  // 0 is kept out because last - 1 would wrap around and search the entire host.
  std::size_t last = host.rfind('.');
  std::size_t before =
      last == std::string::npos || last == 0 ? std::string::npos : host.rfind('.', last - 1);
  return "; domain=." + (before == std::string::npos ? host : host.substr(before + 1));
}

} // namespace

// The length is tested first, so the substr calls below stay within the text. The check digits are
// then computed again from the first 36 characters; no list of issued ids is consulted.
bool SampleSite::IsDeviceId(std::string_view buvid3) {
  constexpr std::size_t kHex = 36;
  if (buvid3.size() != kHex + 5 + 5 || buvid3.substr(kHex + 5) != "infoc")
    return false;
  char check[8];
  std::snprintf(check, sizeof check, "%05u", Check(buvid3.substr(0, kHex)));
  return buvid3.substr(kHex, 5) == check;
}

// With requireCookie off every request passes, with or without a cookie.
bool SampleSite::HoldsDeviceCookie(const Request &request) const {
  if (!m_options.requireCookie)
    return true;
  std::optional<std::string> buvid3 = request.Cookie("buvid3");
  return buvid3 && IsDeviceId(*buvid3);
}

// The reason goes into an HTML comment unescaped, so it must not contain "-->". The visible page
// is the same for every reason.
Reply SampleSite::Refusal(std::string_view why) {
  return Reply::Status(
      "HTTP/1.1 412 Precondition Failed",
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>出错啦! - "
      "vexmoor-sample-site</title></head><body><p>The request was rejected because of the "
      "security control policy of the site.</p><p>请求被拦截</p><!-- " +
          std::string(why) + " --></body></html>");
}

// Every call in strict mode counts as a request and moves m_lastRequest, so ask once per request;
// a second call for the same one would look like a burst.
bool SampleSite::Banned() {
  if (!m_options.strict)
    return false;
  // The options may supply a clock, so that time can be moved without waiting.
  const auto now = m_options.now ? m_options.now() : std::chrono::steady_clock::now();
  std::lock_guard lock(m_mutex);
  const std::optional<std::chrono::steady_clock::time_point> last = m_lastRequest;
  // Stored before the ban is looked at, so requests during a ban count too: they do not lengthen
  // it, but one sent just before its end can make the next one a burst again.
  m_lastRequest = now;
  if (now < m_bannedUntil)
    return true;
  // The first request has no predecessor and cannot be a burst.
  if (last && now - *last < kBurstGap) {
    m_bannedUntil = now + kBanTime;
    return true;
  }
  return false;
}

// An empty result means the request may go on to its normal answer. The two figure interfaces get
// a JSON reply when banned, every other path the 412 page.
std::optional<Reply> SampleSite::RefuseBurst(const Request &request) {
  if (!Banned())
    return std::nullopt;
  if (request.path != "/x/web-interface/view" && request.path != kBatchPath)
    return Refusal(kBannedMark);
  // The risk control's challenge: code 0, and in place of the figures a
  // voucher for a captcha the program does not solve.
  std::uint64_t serial;
  {
    // Banned() has released this mutex by now. The counter is shared with AnswerDeviceIds, so
    // vouchers and device ids draw different serials; the braces end the lock before the reply is
    // composed.
    std::lock_guard lock(m_mutex);
    serial = ++m_devices;
  }
  return JsonReply("{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{\"v_voucher\":\"voucher_" +
                       UuidText(Mix(serial ^ 0x7777), Mix(serial ^ 0x3333)) + "\"}}",
                   request, m_options.keepAlive);
}

// The form is judged before the signature: a wrong method, key id or timestamp gives -400, a
// signature that does not match gives -352. The parameters are read from the query although the
// method is POST.
Reply SampleSite::AnswerTicket(const Request &request) {
  const std::optional<std::string> ts = request.QueryValue("context[ts]");
  const std::optional<std::string> sign = request.QueryValue("hexsign");
  if (request.method != "POST" || request.QueryValue("key_id") != "ec02" || !ts || ts->empty() ||
      ts->size() > 12 || ts->find_first_not_of("0123456789") != std::string::npos)
    return JsonReply(ErrorJson(-400, "请求错误"), request, m_options.keepAlive);
  // The signed text is "ts" followed by the digits as they were sent, so "1700000000" is signed as
  // "ts1700000000". A missing hexsign compares unequal and ends here too.
  if (sign != HmacSha256Hex(m_options.ticketKey, "ts" + *ts))
    return JsonReply(ErrorJson(-352, "风控校验失败"), request, m_options.keepAlive);
  const std::int64_t now = m_options.wallNow();
  constexpr std::int64_t kLifetime = 3 * 24 * 3600;
  // The lifetime is 259200 seconds: issued at 1000000, a ticket expires at 1259200. The expiry
  // stands in the ticket itself and is what gets signed, so IsSampleTicket needs nothing stored.
  const std::string expires = std::to_string(now + kLifetime);
  const std::string ticket =
      "vexmoor-sample." + expires + "." + HmacSha256Hex(kTicketSecret, expires);
  return JsonReply("{\"code\":0,\"message\":\"OK\",\"data\":{\"ticket\":" +
                       JsonString(ticket, true) + ",\"created_at\":" + std::to_string(now) +
                       ",\"ttl\":" + std::to_string(kLifetime) + ",\"context\":{}},\"ttl\":1}",
                   request, m_options.keepAlive);
}

// Reads the form AnswerTicket writes: prefix, expiry digits, a dot, signature.
bool IsSampleTicket(std::string_view ticket, std::int64_t now) {
  constexpr std::string_view kPrefix = "vexmoor-sample.";
  if (ticket.substr(0, kPrefix.size()) != kPrefix)
    return false;
  ticket.remove_prefix(kPrefix.size());
  const std::size_t dot = ticket.find('.');
  const std::string_view expires = ticket.substr(0, dot);
  // Without a dot, expires would be all the remaining text and dot + 1 below would wrap to 0, so
  // that case ends here. At most 12 digits also means that stoll can neither throw nor overflow.
  if (dot == std::string_view::npos || expires.empty() || expires.size() > 12 ||
      expires.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  // The signature must be everything after the dot, so a ticket with text added fails. At the very
  // second of its expiry a ticket no longer counts.
  return ticket.substr(dot + 1) == HmacSha256Hex(kTicketSecret, expires) &&
         std::stoll(std::string(expires)) > now;
}

// A request without a ticket passes; only one that carries a foreign, altered or expired ticket is
// refused.
std::optional<Reply> SampleSite::RefuseTicket(const Request &request) {
  const std::optional<std::string> ticket = request.Cookie("bili_ticket");
  if (!ticket || IsSampleTicket(*ticket, m_options.wallNow()))
    return std::nullopt;
  return JsonReply(ErrorJson(-352, "风控校验失败"), request, m_options.keepAlive);
}

Reply SampleSite::AnswerDeviceIds(const Request &request) {
  std::uint64_t serial;
  {
    std::lock_guard lock(m_mutex);
    // Apart from run to run, so that two runs do not hand out the same ids.
    if (m_devices == 0)
      m_devices = Mix(
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    serial = ++m_devices;
  }
  // Mixed with other constants than Buvid3 uses, so the two ids of one serial differ.
  const std::string b4 = UuidText(Mix(serial ^ 0x4444), Mix(serial ^ 0x8888)) +
                         "-024011518-v%2FbZ1nP3k0mXq7Yw0vJ9sA%3D%3D";
  return JsonReply("{\"data\":{\"b_3\":" + JsonString(Buvid3(serial), true) +
                       ",\"b_4\":" + JsonString(b4, true) + "},\"message\":\"ok\",\"code\":0}",
                   request, m_options.keepAlive);
}

// Neither cookie set here is a device id, so a guest that has only fetched this page still fails
// HoldsDeviceCookie when cookies are required.
Reply SampleSite::AnswerHome(const Request &request) {
  Reply reply =
      Reply::Status("HTTP/1.1 200 OK", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>"
                                       "vexmoor-sample-site</title></head><body></body></html>");
  // Either empty or starting with "; ", so it can be appended to each cookie as it is.
  const std::string domain = DomainAttribute(request);
  const std::string nut = std::to_string(std::time(nullptr));
  reply.headers.push_back("Set-Cookie: innersign=0; path=/" + domain);
  reply.headers.push_back("Set-Cookie: b_nut=" + nut +
                          "; path=/; expires=Sat, 01 Jan 2039 00:00:00 GMT" + domain);
  if (!m_options.keepAlive)
    reply.headers.push_back("Connection: close");
  return reply;
}

// The id and mid are written as bare JSON numbers, so both must be plain digits; stoull and stoll
// throw on an id that does not start with a number.
std::string SampleSite::BatchEntryJson(const SampleVideo &v, const SampleFigures &now) {
  auto figure = [](long long value) { return std::to_string(value); };
  const std::string bvid = JsonString(AvToBv(std::stoull(v.id)), false);
  // Hidden plays change the type of the value, a string in place of a number, so a reader of
  // "play" has to accept both.
  const std::string play = v.id == kHiddenPlaysId ? "\"--\"" : figure(now.play);
  std::string json = "{\"id\":" + v.id + ",\"type\":2,\"title\":" + JsonString(v.title, false);
  json += ",\"cover\":" + JsonString("http://img.sample-site.invalid/pic/" + v.id + ".jpg", true);
  json += ",\"intro\":" + JsonString(v.description, true) + ",\"page\":1,\"duration\":213";
  json += ",\"upper\":{\"mid\":" + v.mid + ",\"name\":" + JsonString(v.author, true) +
          ",\"face\":\"\",\"followed\":false,\"fans\":0,\"vip_type\":0}";
  json += ",\"attr\":0,\"cnt_info\":{\"collect\":" + figure(now.favorites) + ",\"play\":" + play +
          ",\"danmaku\":" + figure(now.videoReview) +
          ",\"vt\":0,\"play_switch\":0,\"reply\":" + figure(now.review) + ",\"view_text_1\":\"" +
          std::to_string(now.play) + "\",\"coin\":" + figure(now.coins) +
          ",\"thumb_up\":" + figure(now.likes) + ",\"share\":" + figure(now.shares) + "}";
  // The cid is derived from the id, so it stays the same from reply to reply: 170001 gives
  // 1700017.
  json += ",\"link\":\"bilibili://video/" + v.id +
          "\",\"ctime\":1337430660,\"pubtime\":1337430660,\"fav_time\":0,\"bv_id\":" + bvid +
          ",\"bvid\":" + bvid + ",\"season\":null,\"ogv\":null,\"ugc\":{\"first_cid\":" +
          std::to_string(std::stoll(v.id) * 10 + 7) + "}}";
  return json;
}

// Takes a list such as "170001:2,42:2" and answers in the order asked; an id named twice is
// answered twice. One malformed item refuses the whole request.
Reply SampleSite::AnswerBatch(const Request &request) {
  constexpr long long kWithdrawnAid = 62004; // answered, but with attr 9
  std::vector<std::string> aids;
  bool malformed = false;
  std::string_view rest;
  const std::optional<std::string> resources = request.QueryValue("resources");
  if (resources)
    rest = *resources;
  while (!rest.empty() && !malformed) {
    std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // After the last item the rest becomes empty and ends the loop, so a trailing comma is
    // accepted, while an empty item before another is malformed.
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    std::size_t colon = item.find(':');
    std::string_view aid = item.substr(0, colon);
    malformed = colon == std::string_view::npos || aid.empty() ||
                aid.find_first_not_of("0123456789") != std::string_view::npos;
    // An item of another type is well-formed but passed over; it does not count towards
    // kBatchLimit and gets no entry.
    if (!malformed && item.substr(colon + 1) == "2")
      aids.emplace_back(aid);
  }
  // A request whose items are all of other types is no error: it gets an empty data array.
  if (!resources || resources->empty() || malformed || aids.size() > kBatchLimit)
    return JsonReply(ErrorJson(-400, "请求错误"), request, m_options.keepAlive);

  std::string body = "{\"code\":0,\"message\":\"success\",\"ttl\":1,\"data\":[";
  bool first = true;
  for (const std::string &aid : aids) {
    std::string entry;
    for (const SampleVideo &video : m_videos)
      if (video.id == aid)
        entry = BatchEntryJson(video, Now(video));
    if (aid == std::to_string(kWithdrawnAid))
      entry = "{\"id\":" + aid +
              ",\"type\":2,\"title\":\"已失效视频\",\"cover\":\"\",\"intro\":\"\",\"page\":0,"
              "\"duration\":0,\"upper\":{\"mid\":0,\"name\":\"\",\"face\":\"\"},\"attr\":9,"
              "\"cnt_info\":{\"collect\":0,\"play\":0,\"danmaku\":0,\"reply\":0,\"coin\":0,"
              "\"thumb_up\":0,\"share\":0},\"bvid\":\"\"}";
    if (entry.empty())
      continue; // the site leaves out what it does not show
    // The comma depends on what has been written, not on the position in the list, because ids
    // without an entry are skipped.
    body += (first ? "" : ",") + entry;
    first = false;
  }
  body += "]}";
  return JsonReply(std::move(body), request, m_options.keepAlive);
}

} // namespace vexmoor::site
