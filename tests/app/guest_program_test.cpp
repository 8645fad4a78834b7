// The real binary as a guest of a strict loopback site (device cookie
// required, bursts banned): --print-table over 100 rows asks the ids first
// (and b_nut from the page host), then four batches and the view query for what they left, all with
// the cookie, spaced out, over one connection; a second run asks no ids; a refusal ends the round
// and is told on standard error; a login cookie's values never show.

#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using site::Request;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kSecret[] = "s3cr3t-login-value";

class GuestProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_binary = m_dir.File("vexmoor");
    std::filesystem::copy_file(VEXMOOR_BINARY, m_binary);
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
    // 100 rows: the sample's videos, one the batches leave out and one they mark.
    const char *known[] = {"170001", "170002", "170003", "170004", "170005"};
    std::string list;
    for (int i = 99; i >= 0; --i) // the file holds the last row first
      list += std::string(i == 40 ? "62002" : i == 70 ? "62004" : known[i % 5]) + "|";
    testing::WriteBytes(m_dir.File("zuvure.ini"), list);
    // A login exported from a browser, readable by others.
    m_login = m_dir.File("login.txt");
    testing::WriteBytes(m_login, "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t"
                                 "4102444800\tSESSDATA\t" +
                                     std::string(kSecret) + "\n");
    ::chmod(m_login.c_str(), 0644);
  }

  ChildProcess::Result PrintTable() {
    ChildProcess program({m_binary, "--print-table"}, {{"VEXMOOR_WEB_API", m_site.Url("")},
                                                       {"VEXMOOR_PAGE_HOST", m_site.hostWithPort()},
                                                       {"VEXMOOR_COOKIES", m_login},
                                                       {"VEXMOOR_INTERFACE", std::nullopt},
                                                       {"http_proxy", std::nullopt},
                                                       {"HTTP_PROXY", std::nullopt},
                                                       {"all_proxy", std::nullopt},
                                                       {"ALL_PROXY", std::nullopt}});
    ChildProcess::Result result = program.Wait(std::chrono::seconds(120));
    EXPECT_TRUE(result.exited);
    EXPECT_THAT(result.out + result.err, Not(HasSubstr(kSecret)));
    return result;
  }

  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::unique_ptr<site::SampleSite> m_sample;
  std::string m_binary;
  std::string m_login;
  std::atomic<int> m_refuseBatch{0};
  std::atomic<int> m_batches{0};
};

TEST_F(GuestProgramTest, ShowsTheGuestsManners) {
  ChildProcess::Result result = PrintTable();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("VEXMOOR_COOKIES"));
  EXPECT_THAT(result.err, HasSubstr("chmod 600"));
  EXPECT_THAT(result.err, HasSubstr("vexmoor: 62002: 稿件不可见\n"));
  EXPECT_THAT(result.err, HasSubstr("vexmoor: 62004: 稿件审核中\n"));
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 101);

  std::vector<Request> requests = m_site.Requests();
  ASSERT_EQ(requests.size(), 2u + 4u + 2u);
  EXPECT_EQ(requests[0].path, site::kDeviceIdPath);
  EXPECT_EQ(requests[1].requestLine, "HEAD / HTTP/1.1") << "b_nut from the page host";
  for (std::size_t i = 2; i <= 5; ++i)
    EXPECT_EQ(requests[i].path, site::kBatchPath) << i;
  EXPECT_EQ(requests[6].QueryValue("aid"), "62002");
  EXPECT_EQ(requests[7].QueryValue("aid"), "62004");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(site::SampleSite::IsDeviceId(requests[i].Cookie("buvid3").value_or("")));
    if (i >= 2) {
      EXPECT_TRUE(requests[i].Cookie("b_nut").has_value());
    }
    EXPECT_EQ(requests[i].Cookie("SESSDATA"), kSecret) << "the login goes to the site";
    EXPECT_GE(requests[i].arrivedAt - requests[i - 1].arrivedAt, std::chrono::milliseconds(800));
  }
  EXPECT_EQ(m_site.AcceptedConnections(), 1u);
  // Only the device ids are kept, privately.
  const std::string kept = m_dir.File("vexmoor-cookies.txt");
  EXPECT_THAT(testing::ReadBytes(kept), Not(HasSubstr(kSecret)));
  struct stat info {};
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second run sends the kept ids without asking.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  m_site.ClearRequests();
  result = PrintTable();
  requests = m_site.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, site::kBatchPath);
  EXPECT_TRUE(site::SampleSite::IsDeviceId(requests[0].Cookie("buvid3").value_or("")));

  // A refusal: nothing more is asked, and standard error says why in one line.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  m_site.ClearRequests();
  m_refuseBatch = 2;
  result = PrintTable();
  EXPECT_EQ(m_site.RequestCount(), 2u);
  EXPECT_THAT(result.err, ::testing::ContainsRegex(
                              "vexmoor: 网站限制了查询，[0-9][0-9]:[0-9][0-9] 再试；共 100 "
                              "行，其中 70 行没有刷新，本轮不再查询\n"));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

} // namespace
} // namespace vexmoor
