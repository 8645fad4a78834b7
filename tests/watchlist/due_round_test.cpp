// Rounds of the JSON interface against a loopback site, on a clock the test
// moves: a round asks only the rows that are due, rows the site does not show
// are asked again hourly, and F5 asks every row at most once an interval.

#include "history/increments.h"
#include "support/site_fixture.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/refresh_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <set>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAreArray;

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
// Noon in China, far from the day's edges.
const std::int64_t kNoon = history::ChinaDayStart(20'000) + 12 * kHour;

class DueRoundTest : public testing::TableFixture {
protected:
  void SetUp() override {
    TableFixture::SetUp();
    m_site.SetKeepAlive(true);
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    ReloadSettings();
    m_seams.clock = Clock([this] { return m_now.load(); });
    m_seams.requestGap = std::chrono::milliseconds(0);
    MakeParts();
    // Rows below 2000 gain a play at every query; from 9000 the site knows none.
    m_site.SetHandler([this](const site::Request &request) {
      if (request.path == testing::kBatchPath) {
        Reply reply = testing::BatchReply(request, [this](const std::string &aid) {
          return std::stoll(aid) < 2000 ? ++m_plays[aid] : 500;
        });
        if (std::stoll(testing::NamedAids(request).front()) >= 9000)
          reply.body = R"({"code":0,"message":"0","data":[]})";
        return reply;
      }
      Reply reply;
      reply.statusLine = "HTTP/1.1 200 OK";
      reply.headers = {"Content-Type: application/json"};
      reply.body = R"({"code":-404,"message":"啥都木有","ttl":1})";
      return reply;
    });
  }
  void TearDown() override {
    unsetenv("VEXMOOR_WEB_API");
    TableFixture::TearDown();
  }
  void AddAids(int first, int count) {
    for (int aid = first; aid < first + count; ++aid)
      Parts().list.Append(std::to_string(aid));
  }
  // A round at `at`; the AV numbers it named, in order, and its requests.
  std::vector<std::string> RoundAt(std::int64_t at, std::size_t *requests = nullptr) {
    m_now = at;
    m_site.ClearRequests();
    RefreshAllVideos(Parts());
    std::vector<std::string> named;
    std::size_t queries = 0; // the device ids, asked once a run, aside
    for (const site::Request &request : m_site.Requests()) {
      const std::vector<std::string> aids = testing::NamedAids(request);
      named.insert(named.end(), aids.begin(), aids.end());
      queries += aids.empty() ? 0 : 1;
    }
    if (requests != nullptr)
      *requests = queries;
    return named;
  }

  std::atomic<std::int64_t> m_now{kNoon};
  std::map<std::string, std::int64_t> m_plays;
};

// Five rows that move and 35 that do not, a round a minute for 40 minutes:
// the moving rows every round, the still ones after 1, 2, 4, 8 and 16
// minutes, 30 to a batch in row order; a pinned row every round.
TEST_F(DueRoundTest, ARoundAsksOnlyTheRowsThatAreDue) {
  AddAids(1000, 5);
  AddAids(3000, 35);
  std::vector<std::string> moving, all;
  for (int row = 0; row < 40; ++row)
    (row < 5 ? moving : all).push_back(Parts().list.Row(row).entry);
  all.insert(all.begin(), moving.begin(), moving.end());
  const std::set<int> stillAsked = {0, 1, 3, 7, 15, 31};
  for (int minute = 0; minute <= 40; ++minute) {
    std::size_t requests = 0;
    const std::vector<std::string> named = RoundAt(kNoon + minute * kMinute, &requests);
    const bool everyRow = stillAsked.count(minute) != 0;
    EXPECT_THAT(named, ElementsAreArray(everyRow ? all : moving)) << "minute " << minute;
    EXPECT_EQ(requests, everyRow ? 2u : 1u) << "minute " << minute;
    EXPECT_EQ(Parts().lastAsked, everyRow ? 40 : 5);
  }
  EXPECT_THAT(RefreshStatusLine.Text(), ::testing::HasSubstr(testing::Gbk("本轮查询 5 / 40 行")));
  // The tooltip says when: the still rows were last asked at minute 31.
  EXPECT_EQ(Parts().list.Row(10).nextAskedAt, kNoon + 61 * kMinute);

  Parts().list.Change(10, [](VideoRow &row) { row.pinned = true; });
  std::vector<std::string> pinned = moving;
  pinned.push_back(Parts().list.Row(10).entry);
  EXPECT_THAT(RoundAt(kNoon + 41 * kMinute), ElementsAreArray(pinned));

  // With nothing due, a round asks nothing.
  Parts().list.Change(10, [](VideoRow &row) { row.pinned = false; });
  for (int row = 0; row < 5; ++row)
    Parts().list.Remove(0);
  std::size_t requests = 1;
  EXPECT_TRUE(RoundAt(kNoon + 42 * kMinute, &requests).empty());
  EXPECT_EQ(requests, 0u);
  EXPECT_EQ(Parts().lastAsked, 0);
}

// 90 rows the site does not know, a round a minute for three hours: each
// row's reason is asked once by the view query, ten a round; then the rows
// are asked hourly, by batches that still leave them out.
TEST_F(DueRoundTest, NinetyUnknownRowsCostAtMostARequestEachAnHour) {
  AddAids(9000, 90);
  std::size_t perHour[3] = {0, 0, 0};
  std::map<std::string, int> viewQueries;
  for (std::int64_t minute = 0; minute < 180; ++minute) {
    m_now = kNoon + minute * kMinute;
    m_site.ClearRequests();
    RefreshAllVideos(Parts());
    perHour[minute / 60] += m_site.RequestCount();
    for (const site::Request &request : m_site.Requests())
      if (std::optional<std::string> aid = request.QueryValue("aid"))
        ++viewQueries[*aid];
  }
  EXPECT_EQ(viewQueries.size(), 90u);
  for (const auto &[aid, count] : viewQueries)
    EXPECT_EQ(count, 1) << aid << ": its reason is asked once";
  EXPECT_LE(perHour[0] + perHour[1] + perHour[2], 3u * 90) << perHour[0];
  EXPECT_LE(perHour[1], 90u);
  EXPECT_LE(perHour[2], 90u);
  for (int row = 0; row < 90; ++row)
    EXPECT_EQ(Parts().list.Row(row).state, RowState::kUnknown) << row;
  std::printf("requests an hour for 90 unknown rows: %zu, %zu, %zu\n", perHour[0], perHour[1],
              perHour[2]);
}

// F5 asks every row the site shows now, at most once an interval: a press
// sooner makes the next round that round.
TEST_F(DueRoundTest, F5AsksEveryRowAtMostOnceAnInterval) {
  AddAids(1000, 2);
  AddAids(3000, 3);
  for (int minute = 0; minute <= 20; ++minute)
    RoundAt(kNoon + minute * kMinute);
  ASSERT_EQ(RoundAt(kNoon + 21 * kMinute).size(), 2u) << "the still rows wait";
  const struct {
    std::int64_t at;
    std::size_t rows;
  } presses[] = {
      {kNoon + 21 * kMinute + 10, 5}, {kNoon + 21 * kMinute + 20, 0},
      {kNoon + 21 * kMinute + 50, 0}, {kNoon + 22 * kMinute, 0},
      {kNoon + 22 * kMinute + 5, 0},  {kNoon + 22 * kMinute + 10, 5},
      {kNoon + 22 * kMinute + 11, 0}, {kNoon + 22 * kMinute + 30, 0},
  };
  for (const auto &press : presses) {
    m_now = press.at;
    m_site.ClearRequests();
    m_app->RefreshNow();
    std::size_t rows = 0;
    for (const site::Request &request : m_site.Requests())
      rows += testing::NamedAids(request).size();
    EXPECT_EQ(rows, press.rows) << press.at - kNoon;
  }
  // The presses within the interval made the next round one of every row.
  EXPECT_EQ(RoundAt(kNoon + 23 * kMinute + 2).size(), 5u);
}

} // namespace
} // namespace vexmoor
