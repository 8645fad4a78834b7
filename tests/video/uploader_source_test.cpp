// Checks of followed uploaders against the sample site on loopback: the keys
// are asked once and kept, every signed search is accepted, the list comes
// newest first with 15-digit aids, the followers grow; old keys are renewed
// after a -352; a clock five minutes off, an unknown MID and a hidden space
// say why.

#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "sample_site/uploaders.h"
#include "site_server/site_server.h"
#include "support/temp_dir.h"
#include "video/wbi_keys.h"
#include "video/web_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

namespace vexmoor {
namespace {

using site::Request;

constexpr std::uint64_t kCat = 3810021;

// Runs a real WebViewSource against a loopback server whose handler passes requests to m_sample.
// The server records what it was asked, so tests can check the order of requests as well as the
// answers.
class UploaderSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    // A fatal failure here keeps the test body from running, and it guards the dereference of
    // videos below.
    ASSERT_TRUE(videos);
    site::SampleSiteOptions options;
    options.requireCookie = true;
    options.keepAlive = true;
    m_sample = std::make_unique<site::SampleSite>(std::move(*videos), options);
    m_site.SetKeepAlive(true);
    m_site.SetHandler([this](const Request &request) { return m_sample->Answer(request); });
    // Starts from Defaults and not FromEnvironment, so exported variables cannot redirect the
    // tests.
    m_settings = SiteSettings::Defaults();
    m_settings.webApi = m_site.Url("");
    // FromEnvironment trims a trailing slash, but this field is assigned directly, so it is
    // trimmed by hand.
    if (m_settings.webApi.back() == '/')
      m_settings.webApi.pop_back();
    m_settings.pageHost = "www.example.test";
    m_settings.requestGap = std::chrono::milliseconds(1);
  }

  // Each call builds a new source over the same directory. A second call therefore plays a later
  // run of the program, which finds the files the first one left.
  std::unique_ptr<WebViewSource> Source() {
    return std::make_unique<WebViewSource>(m_settings, WebSourceOptions(), m_dir.path());
  }

  // The web ticket, asked with the device id, is not the uploaders' business.
  std::vector<Request> Asked() const {
    std::vector<Request> asked;
    for (const Request &request : m_site.Requests())
      if (request.path != site::kTicketPath)
        asked.push_back(request);
    return asked;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const Request &request : Asked())
      paths.push_back(request.path);
    return paths;
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::unique_ptr<site::SampleSite> m_sample;
  SiteSettings m_settings;
};

TEST_F(UploaderSourceTest, ChecksAnUploaderWithSignedRequests) {
  auto source = Source();
  const UploaderCheck first = source->CheckUploader(kCat);
  ASSERT_EQ(first.kind, UploaderCheck::Kind::kAnswered) << first.failure.message;
  EXPECT_EQ(first.name, "橘子汽水君");
  // Fatal, because front() below needs a video to exist.
  ASSERT_EQ(first.videos.size(), 12u);
  for (std::size_t i = 0; i < first.videos.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::to_string(first.videos[i].aid).size(), 15u);
    if (i > 0) {
      EXPECT_LT(first.videos[i].created, first.videos[i - 1].created) << "newest first";
    }
  }
  EXPECT_EQ(first.videos.front().aid, 114514000000012ull);
  EXPECT_EQ(first.followers, 128000);
  EXPECT_EQ(first.following, 42);

  const std::vector<std::string> paths = Paths();
  // Guards the fixed indexes below. The positions hold only because Asked leaves out the ticket
  // request.
  ASSERT_GE(paths.size(), 4u);
  EXPECT_EQ(paths[0], site::kDeviceIdPath);
  EXPECT_EQ(paths[1], site::kNavPath);
  EXPECT_EQ(paths[2], site::kSpaceSearchPath);
  EXPECT_EQ(paths[3], site::kRelationPath);
  // Must be a copy: Asked returns a temporary vector, and a reference to its element would dangle.
  const Request search = Asked()[2];
  EXPECT_EQ(search.QueryValue("mid"), std::to_string(kCat));
  EXPECT_EQ(search.QueryValue("ps"), "30");
  EXPECT_EQ(search.QueryValue("pn"), "1");
  EXPECT_EQ(search.QueryValue("order"), "pubdate");
  EXPECT_TRUE(search.QueryValue("w_rid").has_value());
  // A missing wts reads as 0, which fails the comparison instead of making stoll throw on empty
  // text.
  EXPECT_NEAR(double(std::stoll(search.QueryValue("wts").value_or("0"))),
              double(std::time(nullptr)), 60);

  // The keys are kept: the next check, and the next run, ask for them no more.
  m_site.ClearRequests();
  const UploaderCheck second = source->CheckUploader(kCat);
  // The count was 128000 at the first check, so 37 more shows that the site was asked again and no
  // stored answer was reused.
  EXPECT_EQ(second.followers, 128037) << "the followers grow";
  // With nothing in memory, this source can skip the key request only by reading the keys kept in
  // m_dir.
  auto again = Source();
  EXPECT_EQ(again->CheckUploader(kCat).kind, UploaderCheck::Kind::kAnswered);
  for (const std::string &path : Paths())
    EXPECT_NE(path, site::kNavPath);
  EXPECT_TRUE(ReadListFile(m_dir.File(kWbiKeysFileName)).exists);
  EXPECT_EQ(m_sample->uploaders().RefusedSearches(), 0) << "every signature was accepted";
}

TEST_F(UploaderSourceTest, NewKeysAreAskedAfterARefusedSignature) {
  auto source = Source();
  ASSERT_EQ(source->CheckUploader(kCat).kind, UploaderCheck::Kind::kAnswered);
  // The source now holds outdated keys, since the check above made it fetch and keep the earlier
  // ones.
  m_sample->uploaders().RotateKeys();
  m_site.ClearRequests();
  const UploaderCheck check = source->CheckUploader(kCat);
  EXPECT_EQ(check.kind, UploaderCheck::Kind::kAnswered);
  EXPECT_EQ(m_sample->uploaders().RefusedSearches(), 1);
  // The first search is refused under the old keys, new keys are fetched, and the search is
  // repeated once. The follower counts are asked only after a search succeeds.
  EXPECT_THAT(Paths(), ::testing::ElementsAre(site::kSpaceSearchPath, site::kNavPath,
                                              site::kSpaceSearchPath, site::kRelationPath));
}

TEST_F(UploaderSourceTest, SaysWhyAnUploaderGaveNothing) {
  auto source = Source();
  const UploaderCheck unknown = source->CheckUploader(404);
  EXPECT_EQ(unknown.kind, UploaderCheck::Kind::kUnknown);
  EXPECT_EQ(unknown.code, -404);
  // Uses the same source, so an unknown uploader must not stop later checks from working.
  const UploaderCheck hidden = source->CheckUploader(site::kHiddenSpaceMid);
  EXPECT_EQ(hidden.kind, UploaderCheck::Kind::kHidden);
  EXPECT_EQ(hidden.code, 53013);
  EXPECT_EQ(hidden.message, "用户隐私设置未公开");
}

TEST_F(UploaderSourceTest, ASiteWhoseClockIsFarOffRefusesTheSignature) {
  struct Case {
    // Seconds added to the site's clock. With a tolerance of five minutes, 290 behind passes,
    // while 310 ahead and 600 behind are refused.
    std::int64_t offset;
    UploaderCheck::Kind kind;
  };
  for (const Case c :
       {Case{-290, UploaderCheck::Kind::kAnswered}, Case{310, UploaderCheck::Kind::kFailed},
        Case{-600, UploaderCheck::Kind::kFailed}}) {
    SCOPED_TRACE(c.offset);
    auto uploaders =
        std::make_shared<site::SampleUploaders>(site::DefaultSampleUploaders(), std::nullopt, [c] {
          return std::int64_t(std::time(nullptr)) + c.offset;
        });
    // The handler holds its own shared pointer because m_site outlives this loop pass, and with it
    // the local variable.
    m_site.SetHandler([uploaders](const Request &request) {
      return uploaders->Answer(request, true)
          .value_or(site::Reply::Status("HTTP/1.1 404 Not Found", ""));
    });
    // A new directory for each case, so that no case starts with keys kept by an earlier one.
    testing::TempDir dir;
    WebViewSource source(m_settings, WebSourceOptions(), dir.path());
    const UploaderCheck check = source.CheckUploader(kCat);
    EXPECT_EQ(check.kind, c.kind);
    if (c.kind == UploaderCheck::Kind::kFailed) {
      EXPECT_EQ(check.failure.kind, FailureKind::kRefused);
      EXPECT_EQ(check.failure.code, -352);
      // New keys cannot cure a wrong clock, so the second refusal must end the attempt; a higher
      // count would mean the source keeps retrying.
      EXPECT_EQ(uploaders->RefusedSearches(), 2) << "once with the keys, once with new ones";
    }
  }
}

} // namespace
} // namespace vexmoor
