/*
 * Sets up the surroundings in which program tests meet a loopback site, and builds replies for
 * that site to give. SiteFixture points environment variables at the test's own server, reloads
 * the settings and publishes the seams; TableFixture then makes the program's parts on top. The
 * table and the published seams are shared by the whole process, so setup and teardown both
 * destroy the control windows, and teardown puts default seams back.
 */
#include "support/site_fixture.h"

#include <algorithm>

#include "app/startup.h"
#include "platform/codepage.h"
#include "video/site_settings.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <cstdlib>

namespace vexmoor::testing {

std::string VideoRecord::Xml() const {
  return "<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>\n<info><tid>30</tid><typename>VOCALOID</typename>"
         "<play>" +
         play + "</play><review>" + review + "</review><video_review>" + videoReview +
         "</video_review><favorites>" + favorites + "</favorites><title>" + title +
         "</title><description>简介</description><tag>音乐</tag>"
         "<pic>http://i0.example/1.jpg</pic><author>" +
         author +
         "</author><mid>42</mid>"
         "<pages>1</pages><created_at>2012-01-01 12:00</created_at><coins>" +
         coins + "</coins></info>";
}

namespace {
// Made at the first call, so it does not depend on the order in which other static objects are
// initialised.
AppSeams &Seams() {
  static AppSeams seams;
  return seams;
}
} // namespace

void SetProgramSeams(AppSeams seams) { Seams() = std::move(seams); }

const AppSeams &ProgramSeams() { return Seams(); }

std::string Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

std::vector<std::string> NamedAids(const site::Request &request) {
  if (std::optional<std::string> aid = request.QueryValue("aid"))
    return {*aid};
  std::vector<std::string> aids;
  const std::string resources = request.QueryValue("resources").value_or("");
  // For "12:2,34:2" the first pass ends at the comma (4) and keeps "12"; the second starts at 5,
  // where find gives npos, min turns that into the size 9, and "34" is kept. An empty string
  // yields no ids.
  for (std::size_t at = 0; at < resources.size();) {
    const std::size_t end = std::min(resources.find(',', at), resources.size());
    const std::string item = resources.substr(at, end - at);
    aids.push_back(item.substr(0, item.find(':')));
    at = end + 1;
  }
  return aids;
}

site::Reply BatchReply(const site::Request &request,
                       const std::function<std::int64_t(const std::string &aid)> &plays) {
  std::string entries;
  for (const std::string &aid : NamedAids(request)) {
    if (!entries.empty())
      entries += ',';
    // The id goes in as a bare JSON number, so a request must name plain digits for the reply to
    // parse.
    entries += R"({"id":)" + aid + R"(,"type":2,"title":"视频)" + aid +
               R"(","upper":{"name":"作者"},"attr":0,"cnt_info":{"play":)" +
               std::to_string(plays(aid)) +
               R"(,"danmaku":2,"reply":3,"collect":4,"coin":5,"thumb_up":6,"share":7}})";
  }
  site::Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  reply.body = R"({"code":0,"message":"0","data":[)" + entries + "]}";
  return reply;
}

void SiteFixture::SetUp() {
  // The site is on loopback: no proxy of the environment may stand between.
  for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(proxy);
  setenv("VEXMOOR_API_HOST", m_site.hostWithPort().c_str(), 1);
  setenv("VEXMOOR_APP_KEY", kTestAppKey, 1);
  setenv("VEXMOOR_PAGE_HOST", "www.example.test", 1);
  // The XML view interface unless a test asks for the web one.
  setenv("VEXMOOR_INTERFACE", "xml", 1);
  // Comes after the variables are set, so that the settings name this test's server.
  ReloadSettings();
  m_seams.directory = m_dir.path();
  // In-process runs pace their requests a millisecond apart; the real binary keeps its second.
  m_seams.requestGap = std::chrono::milliseconds(1);
  // This publishes a copy: a test that changes m_seams afterwards must call SetProgramSeams again,
  // whereas MakeParts reads m_seams directly.
  SetProgramSeams(m_seams);
  DestroyControlWindows();
}

void TableFixture::SetUp() {
  SiteFixture::SetUp();
  MakeParts();
}

void TableFixture::TearDown() {
  // The parts go first, while the control windows they were made with still exist.
  m_app.reset();
  SiteFixture::TearDown();
}

void TableFixture::MakeParts() {
  // The old parts are released before the windows, and the new ones are made before the columns
  // are added to the emptied table.
  m_app.reset();
  DestroyControlWindows();
  m_app = std::make_unique<VexmoorApp>(CurrentSettings(), m_seams, /*windowThread=*/false);
  AddVideoTableColumns();
}

void SiteFixture::TearDown() {
  DestroyControlWindows();
  SetProgramSeams({});
}

void SiteFixture::AddRows(std::initializer_list<std::string_view> avTexts) {
  for (std::string_view av : avTexts)
    VideoTable.SetCellText(VideoTable.AppendRow(), 2, av);
}

std::vector<std::string> SiteFixture::AvColumn() const {
  std::vector<std::string> column;
  for (int row = 1; row <= VideoTable.RowCount(); ++row)
    column.push_back(VideoTable.GetCellText(row, 2));
  return column;
}

std::vector<std::string> SiteFixture::RequestedIds() const {
  std::vector<std::string> ids;
  for (const site::Request &request : m_site.Requests())
    ids.push_back(request.id);
  return ids;
}

} // namespace vexmoor::testing
