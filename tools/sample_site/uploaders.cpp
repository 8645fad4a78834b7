/*
 * Plays a small set of video uploaders held in memory and answers three JSON requests about them:
 * the current signing keys, a signed and paged list of an uploader's videos, and a follower count.
 * A client takes the keys from the nav reply and signs its list query with them; the list request
 * recomputes that signature before it does anything else. Uploads that have come due are added
 * only during an accepted list request, not by a timer. One non-recursive mutex guards the shared
 * state: the public methods and the JSON builders take it, while CatchUp and Now don't and may run
 * with it held.
 */
#include "sample_site/uploaders.h"

#include "sample_site/json_reply.h"
#include "video/video_id.h"
#include "video/wbi_sign.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace vexmoor::site {

namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;

// The other figures are whole-number shares of the plays, rounded down: 1200 plays give 24
// comments, 60 danmaku, 120 favourites and 40 coins. The rate of rise is left at 0, so these
// videos stand still. The createdAt text is the same for each video and has no link to the times
// in SampleUploader::created, which the space list reports.
SampleVideo Video(std::uint64_t aid, const std::string &title, const std::string &author,
                  std::uint64_t mid, long long play) {
  SampleVideo video;
  video.id = std::to_string(aid);
  video.tid = "21";
  video.typeName = "日常";
  video.title = title;
  video.author = author;
  video.mid = std::to_string(mid);
  video.play = play;
  video.review = play / 50;
  video.videoReview = play / 20;
  video.favorites = play / 10;
  video.coins = play / 30;
  video.createdAt = "2026-01-01 12:00";
  video.tag = "日常";
  video.description = title;
  return video;
}

// 32 hexadecimal digits for key pair `n`; the first pair is the site's published example.
std::string KeyText(int n, bool sub) {
  if (n == 0)
    return sub ? "4932caff0ff746eab6f01bf08b70ac45" : "7cd084941338484aae1ad9425b84077c";
  // Nothing random goes in, so a given `n` and `sub` always give the same text and the key number
  // alone is enough to remember a pair. The unsigned arithmetic wraps by design, and the offset
  // for `sub` gives the two keys of a pair different starting values.
  std::uint64_t x = std::uint64_t(n) * 0x9E3779B97F4A7C15ull + (sub ? 77 : 0);
  std::string text;
  for (int i = 0; i < 32; ++i) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    // Four bits of the state pick one digit, so the index stays within 0 to 15.
    text += "0123456789abcdef"[(x >> 40) & 15];
  }
  return text;
}

// The whole text must be a number: "30" gives 30 and "-5" gives -5, while an empty text, "12a",
// "+5" or a value too large for long long gives nullopt.
std::optional<long long> Whole(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Every key and value of the query, decoded, in their order.
QueryParams DecodedQuery(std::string_view query) {
  QueryParams params;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    // The last item has no '&' after it. Adding 1 to npos would wrap to 0, remove nothing and loop
    // forever, so that case drops the whole rest.
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    const std::size_t eq = item.find('=');
    // Only the first '=' splits, and decoding comes after splitting, so an encoded '&' or '='
    // stays inside its value. "a=1&b&c=x=y" gives a with "1", b with an empty value and c with
    // "x=y".
    params.emplace_back(PercentDecode(item.substr(0, eq)),
                        eq == std::string_view::npos ? std::string()
                                                     : PercentDecode(item.substr(eq + 1)));
  }
  return params;
}

} // namespace

std::vector<SampleUploader> DefaultSampleUploaders() {
  std::vector<SampleUploader> uploaders;
  SampleUploader cat;
  cat.mid = 3810021;
  cat.name = "橘子汽水君";
  cat.followers = 128000;
  cat.growth = 37;
  const char *titles[] = {"猫咪的早餐时间", "阳台上的午睡",   "第一次见到雪",   "猫咪合唱团排练",
                          "新买的猫爬架",   "猫和吸尘器",     "周末的逗猫棒",   "猫咪体检记",
                          "晚风里的第二场", "三只猫的生日会", "猫咪学会了开门", "橘猫减肥第一天",
                          "下雨天的窗台",   "猫咪的新年"};
  for (int i = 0; i < 14; ++i)
    cat.videos.push_back(
        Video(114514000000001ull + std::uint64_t(i), titles[i], cat.name, cat.mid, 1200 + 311 * i));
  // Two of the fourteen videos are held back for later uploads; the cook below likewise keeps two
  // of five.
  cat.shown = 12;
  uploaders.push_back(std::move(cat));

  SampleUploader cook;
  cook.mid = 5520017;
  cook.name = "厨房里的阿杰";
  cook.followers = 45210;
  cook.growth = 5;
  const char *dishes[] = {"十分钟番茄炒蛋", "蒜蓉西兰花", "可乐鸡翅", "一锅出的焖饭", "凉拌黄瓜"};
  for (int i = 0; i < 5; ++i)
    cook.videos.push_back(Video(202612190000001ull + std::uint64_t(i), dishes[i], cook.name,
                                cook.mid, 8000 + 1000 * i));
  cook.shown = 3;
  uploaders.push_back(std::move(cook));

  // This uploader has no videos and needs none: the space list answers 53013 before it looks at
  // them. The relation interface still gives its follower count, which stays at 12.
  SampleUploader hidden;
  hidden.mid = kHiddenSpaceMid;
  hidden.name = "不公开的UP主";
  hidden.followers = 12;
  hidden.growth = 0;
  uploaders.push_back(std::move(hidden));
  return uploaders;
}

SampleUploaders::SampleUploaders(std::vector<SampleUploader> uploaders,
                                 std::optional<std::chrono::seconds> uploadEvery,
                                 std::function<std::int64_t()> now)
    : m_uploaders(std::move(uploaders)), m_uploadEvery(uploadEvery), m_now(std::move(now)) {
  // m_now is already set by the initialiser list, so Now() can be used here. The upload schedule
  // counts from this moment, so the first upload is due one full interval later.
  m_start = Now();
  m_lastUpload = m_start;
  // One counter per uploader, matched by index, so m_uploaders must not be reordered or resized
  // without it.
  m_looks.assign(m_uploaders.size(), 0);
  // The videos shown at the start came out a day apart, the newest a day ago.
  for (SampleUploader &uploader : m_uploaders) {
    // Times passed in by the caller are dropped. From here on created[i] belongs to videos[i] and
    // the times ascend; with three shown they are three, two and one days before the start.
    uploader.created.clear();
    for (std::size_t i = 0; i < uploader.shown && i < uploader.videos.size(); ++i)
      uploader.created.push_back(m_start - kDay * std::int64_t(uploader.shown - i));
  }
}

std::int64_t SampleUploaders::Now() const {
  return m_now ? m_now() : std::int64_t(std::time(nullptr));
}

std::vector<SampleVideo> SampleUploaders::AllVideos() const {
  const std::lock_guard lock(m_mutex);
  std::vector<SampleVideo> all;
  for (const SampleUploader &uploader : m_uploaders)
    all.insert(all.end(), uploader.videos.begin(), uploader.videos.end());
  return all;
}

bool SampleUploaders::Publish(std::uint64_t mid) {
  const std::lock_guard lock(m_mutex);
  for (SampleUploader &uploader : m_uploaders) {
    if (uploader.mid != mid || uploader.shown >= uploader.videos.size())
      continue;
    const std::int64_t last = uploader.created.empty() ? 0 : uploader.created.back();
    // Times within an uploader stay strictly ascending: a second video published in the same
    // second as one dated 1000 gets 1001.
    uploader.created.push_back(std::max(Now(), last + 1));
    ++uploader.shown;
    return true;
  }
  return false;
}

// The caller must hold m_mutex. An interval of zero or less returns at once, since the loop below
// would never end with it.
void SampleUploaders::CatchUp() {
  if (!m_uploadEvery || m_uploadEvery->count() <= 0)
    return;
  const std::int64_t now = Now();
  while (now - m_lastUpload >= m_uploadEvery->count()) {
    // Moves on by whole intervals instead of jumping to `now`, so the remainder isn't lost: with
    // an interval of 60 and 150 seconds gone, two uploads appear, due at 60 and 120, and 30
    // seconds count towards the next.
    m_lastUpload += m_uploadEvery->count();
    for (SampleUploader &uploader : m_uploaders) {
      if (uploader.shown >= uploader.videos.size())
        continue;
      const std::int64_t last = uploader.created.empty() ? 0 : uploader.created.back();
      // Dated when it was due, not when somebody asked, unless Publish has already given this
      // uploader a later time.
      uploader.created.push_back(std::max(m_lastUpload, last + 1));
      ++uploader.shown;
    }
  }
}

void SampleUploaders::RotateKeys() {
  const std::lock_guard lock(m_mutex);
  // Only the pair's number changes; the nav reply and the signature check both derive their keys
  // from it, so they switch together.
  ++m_keys;
}

int SampleUploaders::Searches() const {
  const std::lock_guard lock(m_mutex);
  return m_searches;
}

int SampleUploaders::RefusedSearches() const {
  const std::lock_guard lock(m_mutex);
  return m_refused;
}

std::string SampleUploaders::ImgKey() const {
  const std::lock_guard lock(m_mutex);
  return KeyText(m_keys, false);
}

std::string SampleUploaders::SubKey() const {
  const std::lock_guard lock(m_mutex);
  return KeyText(m_keys, true);
}

// Takes no lock itself, because each of the three builders locks the mutex and a second lock on
// the same thread would deadlock.
std::optional<Reply> SampleUploaders::Answer(const Request &request, bool keepAlive) {
  std::string body;
  if (request.path == kNavPath)
    body = NavJson();
  else if (request.path == kSpaceSearchPath)
    body = SearchJson(request);
  else if (request.path == kRelationPath)
    body = RelationJson(request);
  else
    return std::nullopt;
  return JsonReply(std::move(body), request, keepAlive);
}

std::string SampleUploaders::NavJson() const {
  // Both keys are read under one lock, so a rotation can't put halves of two pairs into one reply.
  const std::lock_guard lock(m_mutex);
  // A visitor without a login: -101, and the keys all the same.
  return "{\"code\":-101,\"message\":\"账号未登录\",\"ttl\":1,\"data\":{\"isLogin\":false,"
         "\"wbi_img\":{\"img_url\":\"https://i0.hdslb.com/bfs/wbi/" +
         KeyText(m_keys, false) + ".png\",\"sub_url\":\"https://i0.hdslb.com/bfs/wbi/" +
         KeyText(m_keys, true) + ".png\"}}}";
}

std::string SampleUploaders::SearchJson(const Request &request) {
  const std::lock_guard lock(m_mutex);
  // Counted before the check, so refused requests are part of this total as well.
  ++m_searches;
  QueryParams params = DecodedQuery(request.query);
  std::optional<std::string> rid;
  std::optional<long long> wts;
  for (auto it = params.begin(); it != params.end();) {
    // The signature can't cover itself, so w_rid is taken out before the rest is signed again.
    // erase returns the next element, hence no step forward here. wts is only read and stays in,
    // as it is part of what is signed.
    if (it->first == "w_rid") {
      rid = it->second;
      it = params.erase(it);
      continue;
    }
    if (it->first == "wts")
      wts = Whole(it->second);
    ++it;
  }
  const std::string key = WbiMixingKey(KeyText(m_keys, false), KeyText(m_keys, true));
  // The order matters: rid and wts are tested before they are dereferenced, and a wts that isn't a
  // whole number counts as missing. Exactly 300 seconds off still passes, 301 does not. A refusal
  // leaves before CatchUp and the lookup, so it neither adds uploads nor tells whether the
  // uploader exists.
  if (!rid || !wts || std::llabs(*wts - Now()) > kWtsTolerance || WbiRid(params, key) != *rid) {
    ++m_refused;
    return "{\"code\":-352,\"message\":\"风控校验失败\",\"ttl\":1,\"data\":{\"v_voucher\":"
           "\"voucher_sample-site\"}}";
  }
  CatchUp();
  // The defaults hold only for absent parameters. One that is present but not a number, such as
  // "pn=", replaces its default with nullopt and leads to -400.
  std::optional<long long> mid, pn = 1, ps = 30;
  for (const auto &[name, value] : params) {
    if (name == "mid")
      mid = Whole(value);
    else if (name == "pn")
      pn = Whole(value);
    else if (name == "ps")
      ps = Whole(value);
  }
  if (!mid || !pn || !ps || *pn < 1 || *ps < 1 || *ps > 50)
    return ErrorJson(-400, "请求错误");
  const auto uploader =
      std::find_if(m_uploaders.begin(), m_uploaders.end(),
                   [&](const SampleUploader &u) { return u.mid == std::uint64_t(*mid); });
  if (uploader == m_uploaders.end())
    return ErrorJson(-404, "啥都木有");
  if (uploader->mid == kHiddenSpaceMid)
    return ErrorJson(53013, "用户隐私设置未公开");
  // Newest first, a page at a time.
  std::string list;
  const std::size_t shown = std::min(uploader->shown, uploader->videos.size());
  // With 12 shown, page 2 of 5 skips 5 and lists the indexes 6 down to 2, as the videos are stored
  // oldest first. A page past the end gives an empty list with code 0, and the count still says
  // 12.
  const std::size_t skip = std::size_t(*pn - 1) * std::size_t(*ps);
  for (std::size_t n = skip; n < shown && n < skip + std::size_t(*ps); ++n) {
    const std::size_t i = shown - 1 - n;
    const SampleVideo &video = uploader->videos[i];
    list += list.empty() ? "" : ",";
    // The figures are the stored ones and don't rise with time here. The id must be plain decimal
    // digits: it is written as a bare JSON number and also goes through std::stoull, which throws
    // on text that isn't a number.
    list += "{\"comment\":" + std::to_string(video.review) +
            ",\"typeid\":21,\"play\":" + std::to_string(video.play) +
            ",\"pic\":\"http://img.sample-site.invalid/pic/" + video.id +
            ".jpg\",\"subtitle\":\"\",\"description\":" + JsonString(video.description, true) +
            ",\"copyright\":\"1\",\"title\":" + JsonString(video.title, true) +
            ",\"review\":0,\"author\":" + JsonString(video.author, false) +
            ",\"mid\":" + video.mid + ",\"created\":" + std::to_string(uploader->created[i]) +
            ",\"length\":\"03:21\",\"video_review\":" + std::to_string(video.videoReview) +
            ",\"aid\":" + video.id +
            ",\"bvid\":" + JsonString(AvToBv(std::stoull(video.id)), false) +
            ",\"hide_click\":false,\"is_pay\":0,\"is_union_video\":0}";
  }
  return "{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{\"list\":{\"tlist\":{\"21\":{"
         "\"count\":" +
         std::to_string(shown) + ",\"name\":\"日常\",\"tid\":21}},\"vlist\":[" + list +
         "],\"slist\":[]},\"page\":{\"pn\":" + std::to_string(*pn) +
         ",\"ps\":" + std::to_string(*ps) + ",\"count\":" + std::to_string(shown) +
         "},\"episodic_button\":{\"text\":\"播放全部\",\"uri\":\"\"},\"is_risk\":false,"
         "\"gaia_res_type\":0,\"gaia_data\":null}}";
}

std::string SampleUploaders::RelationJson(const Request &request) {
  const std::lock_guard lock(m_mutex);
  const std::optional<std::string> vmid = request.QueryValue("vmid");
  const std::optional<long long> mid = vmid ? Whole(*vmid) : std::nullopt;
  // A missing or malformed vmid leaves `mid` empty, so the loop is skipped and the answer is -404.
  for (std::size_t i = 0; mid && i < m_uploaders.size(); ++i) {
    const SampleUploader &uploader = m_uploaders[i];
    if (uploader.mid != std::uint64_t(*mid))
      continue;
    // The look is counted after its value is used, so the first reply shows the starting number:
    // 45210, then 45215, then 45220 at a growth of 5. Growth follows the requests for this
    // uploader, not the clock.
    const long long followers = uploader.followers + uploader.growth * m_looks[i]++;
    return "{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{\"mid\":" + std::to_string(*mid) +
           ",\"following\":42,\"whisper\":0,\"black\":0,\"follower\":" + std::to_string(followers) +
           "}}";
  }
  return ErrorJson(-404, "啥都木有");
}

} // namespace vexmoor::site
