// The JSON interface's round against the sample site on loopback, which
// answers figures only with its device cookie and bans bursts: the ids are
// asked once, batches go out spaced, the view query asks only what the
// batches left, and a refusal ends the round.

#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "support/temp_dir.h"
#include "video/device_id.h"
#include "video/web_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using site::Request;
using ::testing::ElementsAre;
using ::testing::StartsWith;

struct Told {
  std::vector<std::pair<std::size_t, QueryOutcome>> outcomes;
  const QueryOutcome &Of(std::size_t row) const {
    for (const auto &[at, outcome] : outcomes)
      if (at == row)
        return outcome;
    static const QueryOutcome none;
    ADD_FAILURE() << "row " << row << " not told";
    return none;
  }
};

class GuestRoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    m_sample = std::make_unique<site::SampleSite>(std::move(*videos), [] {
      site::SampleSiteOptions options;
      options.requireCookie = true;
      options.strict = true;
      options.keepAlive = true;
      return options;
    }());
    m_site.SetKeepAlive(true);
    m_site.SetHandler([this](const Request &request) {
      if (m_refuseBatch > 0 && request.path == site::kBatchPath && ++m_batches == m_refuseBatch)
        return Reply::Status("HTTP/1.1 412 Precondition Failed", "<html>banned</html>");
      return m_sample->Answer(request);
    });
    m_settings = SiteSettings::Defaults();
    m_settings.webApi = m_site.Url("");
    if (m_settings.webApi.back() == '/')
      m_settings.webApi.pop_back();
    m_settings.pageHost = "www.example.test";
  }

  std::unique_ptr<WebViewSource> Source() {
    return std::make_unique<WebViewSource>(m_settings, WebSourceOptions(), m_dir.path());
  }

  static Told Round(VideoSource &source, const std::vector<std::string> &entries,
                    RoundReport *report = nullptr) {
    Told told;
    const RoundReport r = source.QueryRound(entries, [&](std::size_t row, QueryOutcome outcome) {
      told.outcomes.emplace_back(row, std::move(outcome));
    });
    if (report != nullptr)
      *report = r;
    return told;
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const Request &request : m_site.Requests())
      paths.push_back(request.path);
    return paths;
  }

  // 35 rows: the sample's known videos again and again, one it leaves out
  // of batches (62002), one it marks (62004) and one it does not know.
  static std::vector<std::string> ManyRows() {
    const char *known[] = {"170001", "170002", "170003", "170004", "170005"};
    std::vector<std::string> rows;
    for (int i = 0; i < 32; ++i)
      rows.push_back(known[i % 5]);
    rows.insert(rows.begin() + 3, "62002");
    rows.insert(rows.begin() + 20, "62004");
    rows.push_back("999999");
    return rows;
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::unique_ptr<site::SampleSite> m_sample;
  SiteSettings m_settings;
  std::atomic<int> m_refuseBatch{0};
  std::atomic<int> m_batches{0};
};

TEST_F(GuestRoundTest, AsksTheIdsOnceThenBatchesSpacedThenTheViewForWhatTheyLeft) {
  auto source = Source();
  RoundReport report;
  const std::vector<std::string> rows = ManyRows();
  const Told told = Round(*source, rows, &report);
  EXPECT_FALSE(report.refused);

  const std::string view = "/x/web-interface/view";
  EXPECT_THAT(Paths(), ElementsAre(std::string(site::kDeviceIdPath), std::string(site::kTicketPath),
                                   std::string(site::kBatchPath), std::string(site::kBatchPath),
                                   view, view, view));
  const std::vector<Request> requests = m_site.Requests();
  EXPECT_EQ(requests[4].QueryValue("aid"), "62002");
  EXPECT_EQ(requests[5].QueryValue("aid"), "62004");
  EXPECT_EQ(requests[6].QueryValue("aid"), "999999");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_TRUE(site::SampleSite::IsDeviceId(requests[i].Cookie("buvid3").value_or("")));
    EXPECT_GE(requests[i].arrivedAt - requests[i - 1].arrivedAt, std::chrono::milliseconds(800));
  }
  EXPECT_EQ(m_site.AcceptedConnections(), 1u);

  ASSERT_EQ(told.outcomes.size(), rows.size());
  EXPECT_EQ(told.Of(0).kind, QueryOutcome::Kind::kFigures);
  EXPECT_EQ(told.Of(0).video.title, "晚风里的猫咪合唱团");
  EXPECT_TRUE(told.Of(0).video.figures[std::size_t(FigureKind::kLikes)].value);
  EXPECT_TRUE(told.Of(0).video.figures[std::size_t(FigureKind::kShares)].value);
  EXPECT_EQ(told.Of(3).kind, QueryOutcome::Kind::kUnknown);
  EXPECT_EQ(told.Of(3).code, 62002);
  EXPECT_EQ(told.Of(20).code, 62004);
  EXPECT_EQ(told.Of(rows.size() - 1).code, -404);

  // The ids are kept for the next run, private to the user.
  struct stat info {};
  ASSERT_EQ(::stat(m_dir.File(kDeviceCookieFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(GuestRoundTest, ASecondRunSendsTheStoredIdsWithoutAsking) {
  Round(*Source(), {"170001"});
  m_site.ClearRequests();
  // A new run, not a burst.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const Told told = Round(*Source(), {"170002", "170003"});
  EXPECT_THAT(Paths(), ElementsAre(std::string(site::kBatchPath)));
  EXPECT_TRUE(site::SampleSite::IsDeviceId(m_site.Requests()[0].Cookie("buvid3").value_or("")));
  EXPECT_EQ(told.Of(1).kind, QueryOutcome::Kind::kFigures);
}

TEST_F(GuestRoundTest, ARefusalEndsTheRoundAndTheNextWaitsLonger) {
  m_refuseBatch = 2;
  std::vector<std::string> rows(70, "170001");
  auto source = Source();
  RoundReport report;
  Told told = Round(*source, rows, &report);
  // Nothing is asked after the refused batch.
  EXPECT_THAT(Paths(), ElementsAre(std::string(site::kDeviceIdPath), std::string(site::kTicketPath),
                                   std::string(site::kBatchPath), std::string(site::kBatchPath)));
  EXPECT_TRUE(report.refused);
  ASSERT_EQ(told.outcomes.size(), rows.size());
  EXPECT_EQ(told.Of(29).kind, QueryOutcome::Kind::kFigures);
  for (std::size_t row : {30u, 59u, 69u}) {
    EXPECT_EQ(told.Of(row).failure.kind, FailureKind::kRefused);
    EXPECT_EQ(told.Of(row).failure.retryAfter, 120);
  }
  const auto wait = report.nextRoundAt - PaceClock::now();
  EXPECT_GT(wait, std::chrono::seconds(110));
  EXPECT_LE(wait, std::chrono::seconds(120));

  // Refused again: twice the wait; then a round without one: the interval.
  m_batches = 0;
  m_refuseBatch = 1;
  told = Round(*source, rows, &report);
  EXPECT_EQ(told.Of(0).failure.retryAfter, 240);
  m_refuseBatch = 0;
  told = Round(*source, {"170001"}, &report);
  EXPECT_FALSE(report.refused);
  EXPECT_LE(report.nextRoundAt - PaceClock::now(), std::chrono::seconds(60));
}

TEST_F(GuestRoundTest, ACloseDuringAPauseEndsTheWaitAtOnce) {
  auto source = Source();
  Round(*source, {"170001"});
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source->Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  RoundReport report;
  // Ten batches: more than seven seconds of gaps if the waits held.
  Round(*source, std::vector<std::string>(300, "170001"), &report);
  closer.join();
  EXPECT_TRUE(report.cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// While the pause after a refusal lasts, an add asks nothing and says when
// it can be made; after the pause it asks.
TEST_F(GuestRoundTest, AnAddDuringAPauseAsksNothingAndSaysWhen) {
  m_refuseBatch = 1;
  auto source = Source();
  RoundReport report;
  Round(*source, {"170001"}, &report);
  ASSERT_TRUE(report.refused);
  const std::size_t before = m_site.RequestCount();
  const QueryOutcome added = source->Query("170002");
  EXPECT_EQ(added.failure.kind, FailureKind::kRefused);
  EXPECT_GT(added.failure.retryAfter, 110);
  EXPECT_LE(added.failure.retryAfter, 120);
  EXPECT_EQ(m_site.RequestCount(), before) << "nothing asked during the pause";
}

// A batch interface that answers otherwise (here -400) sends its videos to
// the view query, ten a round; the rest are told the batch's failure and
// wait for the next round.
TEST_F(GuestRoundTest, AFailedBatchCostsAtMostTenViewQueriesARound) {
  m_site.SetHandler([this](const Request &request) {
    if (request.path == site::kBatchPath)
      return Reply::Xml(R"({"code":-400,"message":"请求错误","ttl":1})");
    return m_sample->Answer(request);
  });
  std::vector<std::string> rows(60, "170001");
  auto source = Source();
  const Told told = Round(*source, rows);
  std::size_t views = 0, batches = 0;
  for (const std::string &path : Paths()) {
    views += path == "/x/web-interface/view" ? 1 : 0;
    batches += path == site::kBatchPath ? 1 : 0;
  }
  EXPECT_EQ(batches, 2u);
  EXPECT_EQ(views, kMostViewQueries);
  ASSERT_EQ(told.outcomes.size(), rows.size());
  EXPECT_EQ(told.Of(9).kind, QueryOutcome::Kind::kFigures);
  for (std::size_t row : {10u, 30u, 59u}) {
    EXPECT_EQ(told.Of(row).kind, QueryOutcome::Kind::kFailed);
    EXPECT_EQ(told.Of(row).failure.kind, FailureKind::kSiteError);
    EXPECT_EQ(told.Of(row).failure.code, -400);
  }
}

} // namespace
} // namespace vexmoor
