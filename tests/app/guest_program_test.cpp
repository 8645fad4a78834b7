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

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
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
    testing::LinkOrCopy(VEXMOOR_BINARY, m_binary);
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
      if (std::optional<Reply> reply = m_override ? m_override(request) : std::nullopt)
        return *reply;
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

  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"VEXMOOR_WEB_API", m_site.Url("")}, {"VEXMOOR_PAGE_HOST", m_site.hostWithPort()},
            {"VEXMOOR_COOKIES", m_login},        {"VEXMOOR_INTERFACE", std::nullopt},
            {"QT_QPA_PLATFORM", "offscreen"},    {"VEXMOOR_NOTIFY", "0"},
            {"http_proxy", std::nullopt},        {"HTTP_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},         {"ALL_PROXY", std::nullopt}};
  }

  ChildProcess::Result PrintTable() {
    ChildProcess program({m_binary, "--print-table"}, Env());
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
  // Answers first when set (before the sample site); set before the run.
  std::function<std::optional<Reply>(const Request &)> m_override;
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
  ASSERT_EQ(requests.size(), 3u + 4u + 2u);
  EXPECT_EQ(requests[0].path, site::kDeviceIdPath);
  EXPECT_EQ(requests[1].requestLine, "HEAD / HTTP/1.1") << "b_nut from the page host";
  EXPECT_EQ(requests[2].method + " " + requests[2].path, "POST " + std::string(site::kTicketPath));
  for (std::size_t i = 3; i <= 6; ++i) {
    EXPECT_EQ(requests[i].path, site::kBatchPath) << i;
    EXPECT_TRUE(requests[i].Cookie("bili_ticket").has_value()) << i;
  }
  EXPECT_EQ(requests[7].QueryValue("aid"), "62002");
  EXPECT_EQ(requests[8].QueryValue("aid"), "62004");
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
  EXPECT_THAT(result.err,
              ::testing::ContainsRegex("vexmoor: 网站限制了查询（HTTP 412），[0-9][0-9]:[0-9][0-9] "
                                       "再试；共 100 行，其中 70 行没有刷新，本轮不再查询\n"));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

// The risk control's challenge (code 0 with only data.v_voucher) ends the
// round at the batch it answers: no view query follows, and the rows learn it.
TEST_F(GuestProgramTest, AChallengeStopsTheRoundWithNoViewQueries) {
  m_override = [](const Request &request) -> std::optional<Reply> {
    if (request.path != site::kBatchPath)
      return std::nullopt;
    Reply challenge = Reply::Status("HTTP/1.1 200 OK", R"({"code":0,"message":"0","ttl":1,)"
                                                       R"("data":{"v_voucher":"voucher_9c0e"}})");
    challenge.headers.push_back("Content-Type: application/json");
    return challenge;
  };
  const ChildProcess::Result result = PrintTable();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> paths;
  for (const Request &request : m_site.Requests())
    paths.push_back(request.path);
  EXPECT_THAT(paths, ::testing::ElementsAre(std::string(site::kDeviceIdPath), "/",
                                            std::string(site::kTicketPath),
                                            std::string(site::kBatchPath)));
  EXPECT_THAT(result.err,
              ::testing::ContainsRegex("vexmoor: 网站要求验证，[0-9][0-9]:[0-9][0-9] 再试；共 100 "
                                       "行，其中 100 行没有刷新，本轮不再查询\n"));
}

// HTTP 412 on the device-id ask is a refusal: told, and nothing else asked.
TEST_F(GuestProgramTest, ARefusedDeviceIdAskIsTold) {
  m_override = [](const Request &request) -> std::optional<Reply> {
    if (request.path != site::kDeviceIdPath)
      return std::nullopt;
    return Reply::Status("HTTP/1.1 412 Precondition Failed", "<html>请求被拦截</html>");
  };
  const ChildProcess::Result result = PrintTable();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(m_site.RequestCount(), 1u);
  EXPECT_THAT(result.err, ::testing::ContainsRegex(
                              "vexmoor: 网站限制了查询（HTTP 412），[0-9][0-9]:[0-9][0-9] 再试；"
                              "共 100 行，其中 100 行没有刷新，本轮不再查询\n"));
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("vexmoor-cookies.txt")));
}

// A site that trickles a byte every 5 s: the device-id ask is the round's one
// request, and the table is printed once its bound has passed.
TEST_F(GuestProgramTest, ATricklingSiteCostsOneRequest) {
  m_override = [](const Request &) -> std::optional<Reply> {
    Reply trickle = Reply::Status("HTTP/1.1 200 OK", std::string(4096, ' '));
    trickle.trickleEvery = std::chrono::seconds(5);
    return trickle;
  };
  const ChildProcess::Result result = PrintTable();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(m_site.RequestCount(), 1u);
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 101);
  EXPECT_THAT(result.err,
              ::testing::ContainsRegex("vexmoor: 网站没有回复：等待超时；共 100 行，其中 "
                                       "100 行没有刷新，本轮不再查询\n"));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

// A view reply naming another video than the aid asked leaves the row, and
// so the list file, as they were (the batch refused with -400 sends every row
// to the view query).
TEST_F(GuestProgramTest, AViewReplyNamingAnotherAidLeavesTheListUnchanged) {
  const std::string list = "170003|170002|170001|";
  testing::WriteBytes(m_dir.File("zuvure.ini"), list);
  m_override = [this](const Request &request) -> std::optional<Reply> {
    if (request.path == site::kBatchPath)
      return Reply::Status("HTTP/1.1 200 OK", R"({"code":-400,"message":"请求错误"})");
    if (request.path != "/x/web-interface/view")
      return std::nullopt;
    const std::string aid = request.QueryValue("aid").value_or("0");
    Request other = request;
    other.target = "/x/web-interface/view?aid=" + std::to_string(std::stoll(aid) + 1);
    other.query = "aid=" + std::to_string(std::stoll(aid) + 1);
    return m_sample->Answer(other);
  };
  ChildProcess program({m_binary}, Env());
  // Ids, home, ticket, the batch, then the three rows by the view query.
  ASSERT_TRUE(m_site.WaitForRequests(7, std::chrono::seconds(60)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  program.Kill(SIGTERM);
  const ChildProcess::Result result = program.Wait(std::chrono::seconds(30));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), list);
}

} // namespace
} // namespace vexmoor
