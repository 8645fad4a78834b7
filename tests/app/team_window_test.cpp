// A window on a team's shared list, against a real PostgreSQL server and a
// collector asking a loopback site: it shows what the collector records and
// its adds and deletes reach the list every other side reads.

#include "app/team_collector.h"
#include "history/shared_list.h"
#include "platform/codepage.h"
#include "platform/user_dirs.h"
#include "support/postgres_server.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"
#include "window/refresh_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vexmoor {
namespace {

class TeamWindowTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    VEXMOOR_NEED_POSTGRES();
    SiteFixture::SetUp();
    ASSERT_TRUE(m_server.ready()) << m_server.why();
    ASSERT_TRUE(m_server.CreateDatabase("team")) << m_server.why();
    m_address = m_server.Address("team");
    history::Error error;
    m_list = history::SharedList::Open(m_address, &error);
    ASSERT_TRUE(m_list) << error.message;
    m_site.SetKeepAlive(true);
    m_site.SetHandler([](const site::Request &request) {
      return testing::BatchReply(request,
                                 [](const std::string &aid) { return std::stoll(aid) * 10; });
    });
    setenv("VEXMOOR_HISTORY", m_address.c_str(), 1);
    ReloadSettings();
    testing::SetProgramSeams(m_seams);
  }
  void TearDown() override {
    unsetenv("VEXMOOR_HISTORY");
    ReloadSettings();
    if (m_collector.joinable()) {
      (void)!write(m_end[1], "x", 1);
      m_collector.join();
    }
    SiteFixture::TearDown();
  }
  void StartCollector() {
    ASSERT_EQ(pipe2(m_end, O_CLOEXEC), 0);
    SiteSettings settings = SiteSettings::Defaults();
    settings.history = m_address;
    settings.queryInterface = QueryInterface::kWeb;
    settings.webApi = m_site.Url("");
    settings.pageHost = "www.example.test";
    settings.requestGap = std::chrono::milliseconds(1);
    TeamSeams seams;
    seams.id = "collector";
    seams.interval = std::chrono::seconds(2);
    seams.heartbeat = std::chrono::seconds(1);
    m_collector = std::thread([this, settings, seams] {
      RunTeamCollector(settings, m_collectorDir.path(), m_clock, m_end[0], seams);
    });
  }
  std::vector<std::uint64_t> ListAids() {
    std::vector<std::uint64_t> aids;
    for (const auto &[aid, entry] : m_list->Rows())
      aids.push_back(aid);
    return aids;
  }

  testing::PostgresServer m_server;
  std::string m_address;
  std::unique_ptr<history::SharedList> m_list;
  testing::TempDir m_collectorDir;
  const Clock m_clock;
  int m_end[2] = {-1, -1};
  std::thread m_collector;
};

TEST_F(TeamWindowTest, TheWindowShowsTheCollectorsFiguresAndChangesTheSharedList) {
  ASSERT_TRUE(m_list->Add(170001, "170001"));
  ASSERT_TRUE(m_list->Add(170002, "170002"));
  StartCollector();
  testing::RunProgram([&] {
    // The collector's figures, read from the history.
    ASSERT_TRUE(testing::WaitUntil(
        [] { return VideoTable.RowCount() == 2 && VideoTable.GetCellText(1, 3) == "1700010"; },
        20000))
        << VideoTable.GetCellText(1, 3);
    EXPECT_NE(RefreshStatusLine.Text().find(Utf8ToCp936("1 个收集器在记录")), std::string::npos);
    // Another side's add shows here.
    ASSERT_TRUE(m_list->Add(170003, "170003"));
    ASSERT_TRUE(testing::WaitUntil([] { return VideoTable.RowCount() == 3; }, 10000));
    // This window's add and delete go to the shared list.
    testing::TypeIntoEdit("av170004");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
          return ListAids() == std::vector<std::uint64_t>{170001, 170002, 170003, 170004};
        },
        10000));
    ASSERT_TRUE(testing::WaitUntil([] { return VideoTable.RowCount() == 4; }, 10000));
    ASSERT_TRUE(
        testing::WaitUntil([] { return VideoTable.GetCellText(4, 3) == "1700040"; }, 20000));
    testing::ClickWindowAt(testing::RowCentre(1));
    testing::ClickWindowAt(testing::CentreOf(DeleteButton.widget()));
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
          return ListAids() == std::vector<std::uint64_t>{170002, 170003, 170004};
        },
        10000));
  });
  // The window asked the site nothing: an add of its own would have asked the
  // view query; the collector asks only batches (and its device ids and ticket).
  for (const site::Request &request : m_site.Requests())
    EXPECT_EQ(request.path.find("/view"), std::string::npos) << request.target;
  // Nor did it write the list file.
  EXPECT_FALSE(PathExists(m_dir.File("zuvure.ini")));
}

} // namespace
} // namespace vexmoor
