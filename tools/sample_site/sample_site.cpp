/*
 * Turns a tab-separated list of videos into a small site that answers requests about them.
 * ParseSampleVideos reads the list, the SampleSite constructor adds the uploaders' videos to it,
 * and Answer picks a reply by path: XML, JSON, an HTML page or a redirect. Figures are not counted
 * up anywhere: FiguresAt derives them from a video's starting values, its rate and the seconds
 * since m_startedAt. KeepStateIn therefore needs to save only that start, and should run before
 * the first request is answered.
 */
#include "sample_site/sample_site.h"

#include "platform/files.h"
#include "platform/terminal_text.h"
#include "platform/user_dirs.h"
#include "sample_site/json_reply.h"
#include "sample_site/uploaders.h"
#include "video/video_id.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vexmoor::site {

namespace {

constexpr const char *kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Yields one field more than there are tabs, empty ones included: "a" followed by two tabs gives
// "a", "" and "". The fields are views into the caller's text and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos)
      return fields;
    line.remove_prefix(tab + 1);
  }
}

// Takes plain digits only: a sign, a space or empty text gives no value. The limit of 15 digits
// keeps the sum far inside 64 bits, so the loop needs no overflow test.
std::optional<long long> Number(std::string_view s) {
  if (s.empty() || s.size() > 15)
    return std::nullopt;
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

constexpr long long kMostPlaysPerHour = 1000000;

// Plays an hour with up to three decimals ("3600", "0.25"), in thousandths.
std::optional<long long> MilliRate(std::string_view s) {
  // With no dot, find gives npos and substr takes the whole text. Both sides of a dot need digits,
  // so ".5" and "5." are refused.
  const std::size_t dot = s.find('.');
  std::optional<long long> whole = Number(s.substr(0, dot));
  if (!whole || *whole > kMostPlaysPerHour)
    return std::nullopt;
  long long milli = *whole * 1000;
  if (dot == std::string_view::npos)
    return milli;
  std::string_view decimals = s.substr(dot + 1);
  std::optional<long long> fraction = Number(decimals);
  if (!fraction || decimals.size() > 3)
    return std::nullopt;
  // Pads to three decimals: "0.25" reads as 25 with two digits, is multiplied by ten once and
  // gives 250 thousandths.
  for (std::size_t i = decimals.size(); i < 3; ++i)
    *fraction *= 10;
  return milli + *fraction;
}

// Escapes what matters between tags, for the XML record and the HTML page alike. Quotes pass
// through unchanged, so the result does not belong inside an attribute value.
std::string EscapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

// Changes ASCII letters only, which covers the element names: "video_review" becomes
// "VIDEO_REVIEW", whatever the locale.
std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Checks the form alone: 16 lower-case hex digits. No list of keys is consulted, and upper-case
// hex is refused.
bool IsAppKey(std::string_view key) {
  if (key.size() != 16)
    return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

// Inserts both texts unescaped, so callers must pass text without markup characters, as the fixed
// strings in Answer are.
std::string ErrorXml(std::string_view code, std::string_view error) {
  return std::string(kXmlDeclaration) + "<info><code>" + std::string(code) + "</code><error>" +
         std::string(error) + "</error></info>";
}

// The interface's error replies, by the aid that asks for them.
struct ErrorCode {
  // The aid a client asks for, which is not always the code it gets: aid 412 is answered with code
  // -412, aid 62002 with 62002.
  long long aid;
  int code;
  const char *message;
};
constexpr ErrorCode kErrorCodes[] = {
    {62002, 62002, "稿件不可见"}, {62004, 62004, "稿件审核中"}, {62012, 62012, "仅UP主自己可见"},
    {352, -352, "风控校验失败"},  {403, -403, "访问权限不足"},  {412, -412, "请求被拦截"},
};

} // namespace

// Stops at the first bad line and returns no list at all, with the line number in error if the
// caller gave one. Empty input, or input of blank lines and comments only, is a success with an
// empty list, so callers must tell the two apart.
std::optional<std::vector<SampleVideo>> ParseSampleVideos(std::string_view tsv,
                                                          std::string *error) {
  std::vector<SampleVideo> videos;
  int lineNumber = 0;
  while (!tsv.empty()) {
    size_t end = tsv.find('\n');
    std::string_view line = tsv.substr(0, end);
    // The last line may lack its newline. It needs a case of its own because npos + 1 wraps to 0,
    // which would remove nothing and loop for ever.
    tsv.remove_prefix(end == std::string_view::npos ? tsv.size() : end + 1);
    // Counted before blank lines and comments are skipped, so that the number in a message matches
    // an editor's.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    std::vector<std::string_view> f = SplitTabs(line);
    auto fail = [&](const std::string &what) {
      if (error != nullptr)
        *error = "line " + std::to_string(lineNumber) + ": " + what;
      return std::nullopt;
    };
    // The 16th field, the rate, may be left out. The description is the 15th, so an empty one
    // still needs the tab before it.
    if (f.size() != 15 && f.size() != 16)
      return fail("15 or 16 tab-separated fields expected, " + std::to_string(f.size()) + " found");
    SampleVideo v;
    v.id = f[0];
    v.tid = f[1];
    v.typeName = f[2];
    v.title = f[3];
    v.author = f[4];
    v.mid = f[5];
    long long *figures[] = {&v.play, &v.review, &v.videoReview, &v.favorites, &v.coins};
    for (int i = 0; i < 5; ++i) {
      // The figures are fields 7 to 11 when counted from 1, as the message does, and indexes 6 to
      // 10 here, in the order of the figures array.
      std::optional<long long> n = Number(f[6 + i]);
      if (!n)
        return fail("field " + std::to_string(7 + i) + " is no number");
      *figures[i] = *n;
    }
    v.createdAt = f[11];
    v.tag = f[12];
    if (f[13] != "lower" && f[13] != "upper")
      return fail("tag case must be lower or upper");
    v.upperCaseTags = f[13] == "upper";
    v.description = f[14];
    if (f.size() == 16) {
      std::optional<long long> rate = MilliRate(f[15]);
      if (!rate)
        return fail("field 16 is no rate (plays an hour, up to three decimals)");
      v.milliPlaysPerHour = *rate;
    }
    if (v.id.empty())
      return fail("empty id");
    videos.push_back(std::move(v));
  }
  return videos;
}

SampleFigures FiguresAt(const SampleVideo &video, std::int64_t elapsed) {
  // Integers, so that every moment gives one answer; the bounds keep the
  // products within 64 bits (a rate of at most a million plays an hour, over
  // a century).
  const long long seconds = std::clamp<std::int64_t>(elapsed, 0, 4'000'000'000LL);
  const long long rate =
      std::clamp<long long>(video.milliPlaysPerHour, 0, kMostPlaysPerHour * 1000);
  // Multiplies before dividing so that slow rates are not lost to rounding. At most this is 1e9 *
  // 4e9 = 4e18, below the 64-bit limit of about 9.2e18. A rate of 3600 plays an hour (3600000
  // thousandths) over 10 seconds gives 10000 thousandths, or 10 plays.
  const long long milliPlays = rate * seconds / 3600;
  auto risen = [&](long long base, long long share) {
    // Shares are seventeenths of the plays gained, and 1000 undoes the thousandths. With 10000
    // from above, play gains 10000 * 17 / 17000 = 10, videoReview 50000 / 17000 = 2 and coins 0.
    // Division rounds down, so a later moment never gives a smaller figure.
    return base + milliPlays * share / (17 * 1000LL);
  };
  SampleFigures figures;
  figures.play = risen(video.play, 17);
  figures.videoReview = risen(video.videoReview, 5);
  figures.review = risen(video.review, 2);
  figures.favorites = risen(video.favorites, 3);
  figures.coins = risen(video.coins, 1);
  // The data has no column for likes or shares: likes start at three times the coins, shares at
  // 12.
  figures.likes = risen(video.coins * 3, 2);
  figures.shares = risen(12, 1);
  return figures;
}

// m_uploaders is built from m_options, not from the parameter, which has been moved from by then;
// m_options must therefore be declared first in the class.
SampleSite::SampleSite(std::vector<SampleVideo> videos, SampleSiteOptions options)
    : m_videos(std::move(videos)), m_options(std::move(options)),
      m_uploaders(
          std::make_unique<SampleUploaders>(DefaultSampleUploaders(), m_options.uploadEvery)) {
  // The clock has to be set before the next line, because value_or evaluates its argument, and so
  // calls wallNow, even when startedAt is given.
  if (!m_options.wallNow)
    m_options.wallNow = [] { return std::int64_t(std::time(nullptr)); };
  m_startedAt = m_options.startedAt.value_or(m_options.wallNow());
  // The uploaders' videos are the site's: the view and the batch answer them all.
  for (SampleVideo &video : m_uploaders->AllVideos())
    m_videos.push_back(std::move(video));
}

// Defined here, where uploaders.h is included, because destroying m_uploaders needs the complete
// SampleUploaders type.
SampleSite::~SampleSite() = default;

// A clock that stands before the start gives a negative time, which FiguresAt treats as 0, so the
// starting figures are shown.
SampleFigures SampleSite::Now(const SampleVideo &video) const {
  return FiguresAt(video, m_options.wallNow() - m_startedAt);
}

// Keeps the order of m_videos: the data file's first, then the uploaders'.
std::vector<std::string> SampleSite::Ids() const {
  std::vector<std::string> ids;
  for (const SampleVideo &video : m_videos)
    ids.push_back(video.id);
  return ids;
}

// upperCaseTags changes the element names, the outer one included, but not the values. Values pass
// through EscapeXml in the helper, so callers hand over raw text.
std::string SampleSite::RecordXml(const SampleVideo &v, const SampleFigures &now) {
  const bool upper = v.upperCaseTags;
  auto element = [upper](std::string name, std::string_view value) {
    if (upper)
      name = Upper(name);
    return "<" + name + ">" + EscapeXml(value) + "</" + name + ">";
  };
  std::string xml = kXmlDeclaration;
  xml += upper ? "<INFO>" : "<info>";
  xml += element("tid", v.tid);
  xml += element("typename", v.typeName);
  xml += element("play", std::to_string(now.play));
  xml += element("review", std::to_string(now.review));
  xml += element("video_review", std::to_string(now.videoReview));
  xml += element("favorites", std::to_string(now.favorites));
  xml += element("title", v.title);
  xml += element("description", v.description);
  xml += element("tag", v.tag);
  xml += element("pic", "http://img.sample-site.invalid/pic/" + v.id + ".jpg");
  xml += element("author", v.author);
  xml += element("mid", v.mid);
  xml += element("face", "http://img.sample-site.invalid/face/" + v.mid + ".jpg");
  xml += element("pages", "1");
  xml += element("created_at", v.createdAt);
  xml += element("coins", std::to_string(now.coins));
  xml += upper ? "</INFO>" : "</info>";
  return xml;
}

// id, tid and mid go in unquoted as JSON numbers, so the data has to hold digits there; texts go
// through JsonString, some escaped to ASCII and some as raw UTF-8. Keys such as "title", "aid" and
// "view" come back inside ugc_season with other values, so a client must follow the path
// data.stat.view rather than search for a name.
std::string SampleSite::ViewJson(const SampleVideo &v, const SampleFigures &now) {
  auto figure = [](long long value) { return std::to_string(value); };
  const std::string aid = v.id;
  const std::string bvid = JsonString(AvToBv(std::stoull(v.id)), true);
  const std::string pic = JsonString("http://img.sample-site.invalid/pic/" + v.id + ".jpg", true);
  const std::string face =
      JsonString("http://img.sample-site.invalid/face/" + v.mid + ".jpg", true);
  // For this one id the view count is a JSON string instead of a number, which a client has to
  // tell from a real figure.
  const std::string view = v.id == kHiddenPlaysId ? "\"--\"" : figure(now.play);
  // Derived from the id so that it stays the same across requests: 170001 gives 1700017.
  const std::string cid = std::to_string(std::stoll(v.id) * 10 + 7);
  // Other videos of the same collection, with titles and stats of their own.
  const std::string otherAid = std::to_string(std::stoll(v.id) + 900000);
  std::string json = "{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{";
  json += "\"bvid\":" + bvid + ",\"aid\":" + aid + ",\"videos\":1,\"tid\":" + v.tid;
  json += ",\"tname\":" + JsonString(v.typeName, false) + ",\"copyright\":1,\"pic\":" + pic;
  json += ",\"title\":" + JsonString(v.title, true);
  json +=
      ",\"pubdate\":1337430660,\"ctime\":1337430660,\"desc\":" + JsonString(v.description, true);
  json += ",\"desc_v2\":[{\"raw_text\":" + JsonString(v.description, false) +
          ",\"type\":1,\"biz_id\":0}]";
  json += ",\"state\":0,\"duration\":213,\"rights\":{\"bp\":0,\"elec\":0,\"download\":1,"
          "\"movie\":0,\"pay\":0,\"hd5\":0,\"no_reprint\":1,\"autoplay\":1,\"ugc_pay\":0,"
          "\"is_cooperation\":0,\"ugc_pay_preview\":0,\"no_background\":0}";
  json += ",\"owner\":{\"mid\":" + v.mid + ",\"name\":" + JsonString(v.author, false) +
          ",\"face\":" + face + "}";
  json += ",\"stat\":{\"aid\":" + aid + ",\"view\":" + view +
          ",\"danmaku\":" + figure(now.videoReview) + ",\"reply\":" + figure(now.review) +
          ",\"favorite\":" + figure(now.favorites) + ",\"coin\":" + figure(now.coins) +
          ",\"share\":" + figure(now.shares) +
          ",\"now_rank\":0,\"his_rank\":0,\"like\":" + figure(now.likes) +
          ",\"dislike\":0,\"evaluation\":\"\",\"vt\":0}";
  json += ",\"dynamic\":\"\",\"cid\":" + cid +
          ",\"dimension\":{\"width\":1920,\"height\":1080,\"rotate\":0}";
  json += ",\"pages\":[{\"cid\":" + cid +
          ",\"page\":1,\"from\":\"vupload\",\"part\":" + JsonString("P1 " + v.title, true) +
          ",\"duration\":213,\"vid\":\"\",\"weblink\":\"\",\"dimension\":{\"width\":1920,"
          "\"height\":1080,\"rotate\":0}}]";
  json += ",\"subtitle\":{\"allow_submit\":false,\"list\":[]}";
  json += ",\"ugc_season\":{\"id\":4021,\"title\":" + JsonString("合集·" + v.typeName, true) +
          ",\"cover\":" + pic + ",\"mid\":" + v.mid +
          ",\"intro\":\"\",\"sign_state\":0,\"attribute\":140,\"sections\":[{\"season_id\":"
          "4021,\"id\":5033,\"title\":\"正片\",\"type\":1,\"episodes\":[{\"season_id\":4021,"
          "\"section_id\":5033,\"id\":77001,\"aid\":" +
          otherAid +
          ",\"cid\":9001,\"title\":\"合集里的另一支视频\",\"attribute\":0,"
          "\"arc\":{\"aid\":" +
          otherAid + ",\"title\":\"合集里的另一支视频\",\"stat\":{\"aid\":" + otherAid +
          ",\"view\":999999,\"danmaku\":8888,\"reply\":777,\"favorite\":6666,\"coin\":5555,"
          "\"share\":4,\"like\":3}},\"bvid\":" +
          JsonString(AvToBv(std::stoull(otherAid)), true) +
          "}]}],\"stat\":{\"season_id\":4021,"
          "\"view\":1234567,\"danmaku\":1,"
          "\"reply\":2,\"fav\":3,\"coin\":4,"
          "\"share\":5,\"like\":6},"
          "\"ep_count\":2,\"season_type\":1}";
  json += ",\"staff\":[{\"mid\":1,\"title\":\"UP主\",\"name\":\"另一位作者\",\"face\":" + face +
          ",\"follower\":10}]";
  json += ",\"is_season_display\":true,\"honor_reply\":{}}}";
  return json;
}

// Handles four cases: no file writes the current start, a valid file replaces m_startedAt, an
// earlier form is overwritten, and anything else is refused and left as it is. The start in a
// valid file also wins over options.startedAt.
bool SampleSite::KeepStateIn(std::string path, std::string *error) {
  constexpr std::string_view kStarted = "started_at\t";
  const std::lock_guard lock(m_mutex);
  // The figures are a function of the time since the start: keeping the
  // start keeps them, and a restart goes on from where they had risen.
  if (!PathExists(path)) {
    WriteFileAtomically(path, std::string(kStarted) + std::to_string(m_startedAt) + "\n", nullptr);
    return true;
  }
  std::string state = ReadWholeFile(path);
  // Drops one newline, the one written with the value, since Number accepts digits only.
  if (!state.empty() && state.back() == '\n')
    state.pop_back();
  const std::optional<long long> started =
      state.rfind(kStarted, 0) == 0 ? Number(std::string_view(state).substr(kStarted.size()))
                                    : std::nullopt;
  // The form of earlier versions (a line "id TAB queries" a video) gives way
  // to the start, once.
  const bool earlierForm = !state.empty() && std::all_of(state.begin(), state.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '\t' || c == '\n';
  });
  if (!started && earlierForm) {
    WriteFileAtomically(path, std::string(kStarted) + std::to_string(m_startedAt) + "\n", nullptr);
    return true;
  }
  if (!started) {
    if (error != nullptr)
      *error = "not a state file of the sample site: " + state.substr(0, state.find('\n'));
    return false;
  }
  m_startedAt = *started;
  return true;
}

// aid wins when both parameters are there. A bvid that does not decode becomes aid 0, so it is
// answered as an unknown video (-404), while a request with neither parameter gets -400. These
// errors travel as codes in the body; the HTTP status stays 200.
Reply SampleSite::AnswerJson(const Request &request) {
  std::optional<std::string> aid = request.QueryValue("aid");
  if (!aid) {
    if (std::optional<std::string> bvid = request.QueryValue("bvid")) {
      if (std::optional<std::uint64_t> av = BvToAv(*bvid))
        aid = std::to_string(*av);
      else
        aid = std::string("0");
    }
  }
  // Empty means not answered yet; the steps below rely on that to let the first answer stand.
  std::string body;
  if (!aid) {
    body = ErrorJson(-400, "请求错误");
  } else {
    // Comes before the videos, so an aid in the table gives its error even if the data has a video
    // with that id.
    for (const ErrorCode &error : kErrorCodes)
      if (*aid == std::to_string(error.aid))
        body = ErrorJson(error.code, error.message);
    for (const SampleVideo &video : m_videos) {
      // Ids are compared as text, so "0170001" does not find 170001. Of two videos with the same
      // id the first is answered, which puts the data file's before an uploader's.
      if (!body.empty() || video.id != *aid)
        continue;
      body = ViewJson(video, Now(video));
    }
    if (body.empty())
      body = ErrorJson(-404, "啥都木有");
  }
  return JsonReply(std::move(body), request, m_options.keepAlive);
}

// The order of the tests matters. RefuseBurst comes first so that it sees every request, whatever
// its path. The two paths that give figures then need the device cookie and after it a ticket that
// is not refused, before any video is looked up. The uploaders' paths are tried next, and what no
// branch answers ends as a 404.
Reply SampleSite::Answer(const Request &request) {
  constexpr std::string_view kPagePrefix = "/video/av";
  if (std::optional<Reply> refused = RefuseBurst(request))
    return *refused;
  if (request.path == "/x/web-interface/view" || request.path == kBatchPath) {
    if (!HoldsDeviceCookie(request))
      return Refusal(kNoCookieMark);
    if (std::optional<Reply> refused = RefuseTicket(request))
      return *refused;
    return request.path == kBatchPath ? AnswerBatch(request) : AnswerJson(request);
  }
  if (request.path == kTicketPath)
    return AnswerTicket(request);
  if (request.path == kDeviceIdPath)
    return AnswerDeviceIds(request);
  if (std::optional<Reply> reply = m_uploaders->Answer(request, m_options.keepAlive))
    return *reply;
  if (request.path == "/" && (request.method == "HEAD" || request.method == "GET"))
    return AnswerHome(request);
  if (request.path == "/view") {
    std::optional<std::string> key = request.QueryValue("appkey");
    // The key is tested before the id, so a bad key gets -3 even for a known video. A request
    // without an id matches nothing in the loop and gets -404.
    if (!key || !IsAppKey(*key))
      return Reply::Xml(ErrorXml("-3", "invalid appkey"));
    for (const SampleVideo &video : m_videos) {
      if (!request.hasId || video.id != request.id)
        continue;
      return Reply::Xml(RecordXml(video, Now(video)));
    }
    return Reply::Xml(ErrorXml("-404", "no such doc"));
  }
  if (request.path.compare(0, kPagePrefix.size(), kPagePrefix) == 0) {
    // An unknown id does not return here but goes on to the tests below and reaches the 404 page.
    const std::string id = PercentDecode(request.path.substr(kPagePrefix.size()));
    for (const SampleVideo &video : m_videos) {
      if (video.id != id)
        continue;
      return Reply::Status("HTTP/1.0 200 OK",
                           "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                               EscapeXml(video.title) + "</title></head><body><h1>" +
                               EscapeXml(video.title) + "</h1><p>UP主: " + EscapeXml(video.author) +
                               "</p><p>" + EscapeXml(video.description) +
                               "</p><p>vexmoor-sample-site</p></body></html>");
    }
  }
  // Short addresses: "/<the BV id without BV1>" redirects to the video's address.
  if (request.path.size() == 10 && request.path.find('/', 1) == std::string::npos) {
    if (std::optional<std::uint64_t> av = BvToAv("BV1" + request.path.substr(1))) {
      for (const SampleVideo &video : m_videos) {
        if (video.id != std::to_string(*av))
          continue;
        Reply reply = Reply::Redirect("HTTP/1.1 302 Found",
                                      "https://www.bilibili.com/video/" + AvToBv(*av) +
                                          "?share_medium=android&share_source=copy_link");
        // An HTTP/1.1 connection stays open by default, so closing has to be announced.
        reply.headers.push_back("Connection: close");
        return reply;
      }
    }
  }
  return Reply::Status("HTTP/1.0 404 Not Found",
                       "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>");
}

// Drops the leading "BV1", which Answer puts back when it reads a short address. The id must be a
// decimal number, since stoull throws on text that does not start with one.
std::string SampleSite::ShortCode(const std::string &id) {
  return AvToBv(std::stoull(id)).substr(3);
}

// Replaces the value up to the next ampersand or the end: "/view?appkey=abc&id=5" becomes
// "/view?appkey=***&id=5". The separator is part of the search text, so a parameter whose name
// merely ends in appkey is left alone.
std::string MaskedTarget(std::string_view target) {
  std::string masked(target);
  for (std::string_view key : {"?appkey=", "&appkey="}) {
    size_t at = masked.find(key);
    if (at == std::string::npos)
      continue;
    size_t start = at + key.size();
    size_t end = masked.find('&', start);
    masked.replace(start, end == std::string::npos ? std::string::npos : end - start, "***");
  }
  return PrintableAscii(masked);
}

} // namespace vexmoor::site
