#include "sample_site/sample_site.h"

#include "platform/terminal_text.h"

#include <cstdio>

namespace vexmoor::site {

namespace {

constexpr const char *kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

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

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsAppKey(std::string_view key) {
  if (key.size() != 16)
    return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

std::string ErrorXml(std::string_view code, std::string_view error) {
  return std::string(kXmlDeclaration) + "<info><code>" + std::string(code) + "</code><error>" +
         std::string(error) + "</error></info>";
}

} // namespace

std::optional<std::vector<SampleVideo>> ParseSampleVideos(std::string_view tsv,
                                                          std::string *error) {
  std::vector<SampleVideo> videos;
  int lineNumber = 0;
  while (!tsv.empty()) {
    size_t end = tsv.find('\n');
    std::string_view line = tsv.substr(0, end);
    tsv.remove_prefix(end == std::string_view::npos ? tsv.size() : end + 1);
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
    if (f.size() != 15)
      return fail("15 tab-separated fields expected, " + std::to_string(f.size()) + " found");
    SampleVideo v;
    v.id = f[0];
    v.tid = f[1];
    v.typeName = f[2];
    v.title = f[3];
    v.author = f[4];
    v.mid = f[5];
    long long *figures[] = {&v.play, &v.review, &v.videoReview, &v.favorites, &v.coins};
    for (int i = 0; i < 5; ++i) {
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
    if (v.id.empty())
      return fail("empty id");
    videos.push_back(std::move(v));
  }
  return videos;
}

SampleSite::SampleSite(std::vector<SampleVideo> videos) : m_videos(std::move(videos)) {}

std::vector<std::string> SampleSite::Ids() const {
  std::vector<std::string> ids;
  for (const SampleVideo &video : m_videos)
    ids.push_back(video.id);
  return ids;
}

std::string SampleSite::RecordXml(const SampleVideo &v, long long step) {
  const bool upper = v.upperCaseTags;
  auto element = [upper](std::string name, std::string_view value) {
    if (upper)
      name = Upper(name);
    return "<" + name + ">" + EscapeXml(value) + "</" + name + ">";
  };
  // Each query moves the figures on, each at its own pace.
  auto figure = [step](long long base, long long perStep) {
    return std::to_string(base + step * perStep);
  };
  std::string xml = kXmlDeclaration;
  xml += upper ? "<INFO>" : "<info>";
  xml += element("tid", v.tid);
  xml += element("typename", v.typeName);
  xml += element("play", figure(v.play, 17));
  xml += element("review", figure(v.review, 2));
  xml += element("video_review", figure(v.videoReview, 5));
  xml += element("favorites", figure(v.favorites, 3));
  xml += element("title", v.title);
  xml += element("description", v.description);
  xml += element("tag", v.tag);
  xml += element("pic", "http://img.sample-site.invalid/pic/" + v.id + ".jpg");
  xml += element("author", v.author);
  xml += element("mid", v.mid);
  xml += element("face", "http://img.sample-site.invalid/face/" + v.mid + ".jpg");
  xml += element("pages", "1");
  xml += element("created_at", v.createdAt);
  xml += element("coins", figure(v.coins, 1));
  xml += upper ? "</INFO>" : "</info>";
  return xml;
}

Reply SampleSite::Answer(const Request &request) {
  constexpr std::string_view kPagePrefix = "/video/av";
  if (request.path == "/view") {
    std::optional<std::string> key = request.QueryValue("appkey");
    if (!key || !IsAppKey(*key))
      return Reply::Xml(ErrorXml("-3", "invalid appkey"));
    for (const SampleVideo &video : m_videos) {
      if (!request.hasId || video.id != request.id)
        continue;
      long long step;
      {
        std::lock_guard lock(m_mutex);
        step = m_queries[video.id]++;
      }
      return Reply::Xml(RecordXml(video, step));
    }
    return Reply::Xml(ErrorXml("-404", "no such doc"));
  }
  if (request.path.compare(0, kPagePrefix.size(), kPagePrefix) == 0) {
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
  return Reply::Status("HTTP/1.0 404 Not Found",
                       "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>");
}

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
