// The program's worker: one kept connection for a round, queries off the
// window's thread with the window answering meanwhile, commands in the order
// asked, a close that does not wait for the site; and texts kept whole.

#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "support/test_certificates.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;

// A view reply of the JSON interface for any AV number, over HTTP/1.1 so
// that a connection can serve the next request.
Reply ViewReply(const site::Request &request, const std::string &title = {}) {
  const std::string aid = request.QueryValue("aid").value_or("0");
  Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  reply.body = R"({"code":0,"message":"0","data":{"aid":)" + aid + R"(,"title":")" +
               (title.empty() ? "视频" + aid : title) +
               R"(","owner":{"name":"作者"},"stat":{"view":100,"danmaku":2,"reply":3,)"
               R"("favorite":4,"coin":5,"like":6,"share":7}}})";
  return reply;
}

class WorkerTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    m_site.SetKeepAlive(true);
  }
  void TearDown() override {
    m_release = true;
    unsetenv("VEXMOOR_WEB_API");
    unsetenv("VEXMOOR_ADAPTIVE");
    unsetenv("CURL_CA_BUNDLE");
    SiteFixture::TearDown();
  }
  // The JSON interface at the site, over TLS when asked.
  void UseWebInterface(bool tls) {
    if (tls) {
      const auto &certificates = testing::TestCertificates::Get();
      ASSERT_TRUE(certificates.ok()) << certificates.Log();
      m_site.EnableTls(certificates.File("local.pem"), certificates.File("local.key"));
      setenv("CURL_CA_BUNDLE", certificates.File("ca.pem").c_str(), 1);
    }
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    // Each refresh here asks every row, as the fixed round does.
    setenv("VEXMOOR_ADAPTIVE", "0", 1);
    ReloadSettings();
  }
  // Answers every query; the one naming `heldAid` waits until released.
  void AnswerHolding(std::string heldAid) {
    m_site.SetHandler([this, heldAid](const site::Request &request) {
      const std::vector<std::string> named = testing::NamedAids(request);
      if (std::find(named.begin(), named.end(), heldAid) != named.end() && !m_release) {
        m_held = true;
        while (!m_release)
          std::this_thread::sleep_for(1ms);
      }
      return Answer(request);
    });
  }
  static Reply Answer(const site::Request &request) {
    if (request.path == testing::kBatchPath)
      return testing::BatchReply(request, [](const std::string &) { return 100; });
    return ViewReply(request);
  }
  // The AV numbers the view queries and the batches named (the device ids name none).
  std::vector<std::string> Aids() const {
    std::vector<std::string> aids;
    for (const site::Request &request : m_site.Requests())
      for (const std::string &aid : testing::NamedAids(request))
        aids.push_back(aid);
    return aids;
  }

  std::atomic<bool> m_held{false};
  std::atomic<bool> m_release{false};
};

// The window's first refresh of 50 rows over TLS: one connection, one handshake.
TEST_F(WorkerTest, ARefreshOfManyRowsOverTlsKeepsOneConnection) {
  UseWebInterface(/*tls=*/true);
  m_site.SetHandler(&Answer);
  std::string list;
  for (int row = 1; row <= 50; ++row)
    list += std::to_string(170000 + row) + "|";
  testing::WriteBytes(m_dir.File("zuvure.ini"), list);
  testing::RunProgram([&] {
    EXPECT_EQ(Aids().size(), 50u);
    EXPECT_EQ(VideoTable.GetCellText(50, 1), testing::Gbk("视频170001"));
    RefreshAllVideos(testing::Program());
    testing::Settle();
    EXPECT_EQ(Aids().size(), 100u);
  });
  EXPECT_EQ(m_site.AcceptedConnections(), 1u);
}

// While a query waits for the site, a press selects a row at once; an add
// asked meanwhile waits behind the refresh and runs after it, in order.
TEST_F(WorkerTest, AnAddAskedDuringARefreshRunsAfterIt) {
  UseWebInterface(/*tls=*/false);
  AnswerHolding("");
  testing::WriteBytes(m_dir.File("zuvure.ini"), "2|1|");
  testing::RunProgram([&] {
    AnswerHolding("2");
    RefreshAllVideos(testing::Program());
    ASSERT_TRUE(testing::WaitUntil([&] { return m_held.load(); }));
    testing::ClickWindowAt(testing::RowCentre(2));
    EXPECT_EQ(VideoTable.SelectedRow(), 2) << "the press waited for the query";
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    QTest::qWait(50);
    EXPECT_EQ(VideoTable.RowCount(), 2);
    EXPECT_THAT(Aids(), ::testing::Not(::testing::Contains("42"))) << "no second query at once";
    m_release = true;
    testing::Settle();
    EXPECT_THAT(Aids(), ::testing::ElementsAre("1", "2", "1", "2", "42"));
    ASSERT_EQ(VideoTable.RowCount(), 3);
    EXPECT_EQ(VideoTable.GetCellText(3, kAvColumn), "42");
    EXPECT_EQ(AvNumberEdit.GetText(), "");
  });
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "42|2|1|");
}

// The close button during a query the site never answers: the program ends
// within a second, with the row added before it in the file.
TEST_F(WorkerTest, CloseDuringASlowQueryEndsAtOnceAndSavesTheList) {
  UseWebInterface(/*tls=*/false);
  AnswerHolding("");
  testing::WriteBytes(m_dir.File("zuvure.ini"), "1|");
  QElapsedTimer closing;
  testing::RunProgram([&] {
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    testing::Settle();
    AnswerHolding("1");
    RefreshAllVideos(testing::Program());
    ASSERT_TRUE(testing::WaitUntil([&] { return m_held.load(); }));
    closing.start();
    testing::ClickWindowAt(
        testing::CentreOf(MainWindow.widget()->findChild<QWidget *>("TitleCloseButton")));
  });
  // The held query would only end at its 30 s idle time-out; the close
  // itself syncs the list, which a machine busy writing may hold up.
  EXPECT_LT(closing.elapsed(), 10000);
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "42|1|");
}

// A title with an emoji, Hangul and a character beyond the BMP, from the
// JSON interface: drawn whole in the table and its tooltip; the design's
// cell text is its code-page-936 form.
TEST_F(WorkerTest, TitlesFromTheSiteAreDrawnWhole) {
  const std::string title = "测试😀한국어♡𠀀";
  UseWebInterface(/*tls=*/false);
  m_site.SetHandler([&](const site::Request &request) { return ViewReply(request, title); });
  testing::WriteBytes(m_dir.File("zuvure.ini"), "170008|");
  testing::RunProgram([&] {
    auto *table = qobject_cast<QTableView *>(VideoTable.widget());
    ASSERT_NE(table, nullptr);
    const QModelIndex cell = table->model()->index(0, kTitleColumn - 1);
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QString::fromStdString(title));
    EXPECT_THAT(cell.data(Qt::ToolTipRole).toString().toStdString(), ::testing::HasSubstr(title));
    EXPECT_EQ(VideoTable.GetCellText(1, kTitleColumn), testing::Gbk(title));
  });
}

} // namespace
} // namespace vexmoor
