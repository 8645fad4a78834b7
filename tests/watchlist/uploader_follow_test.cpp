// Following uploaders in the real program (in-process, offscreen) against
// the sample site on loopback, with a recording notification service on a
// private session bus: a space address in the edit box adds the newest ten
// videos at the end; a later upload joins within one check and is told once;
// the row menu follows a row's uploader; the file of uploaders and what the
// history learnt carry over to the next run; the panel shows the uploaders.
// Each test runs in a process of its own (as ctest runs them): Qt keeps the
// first session bus a process asked for.

#include "history/store_followers.h"
#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "sample_site/uploaders.h"
#include "support/notification_recorder.h"
#include "support/program_driver.h"
#include "support/session_bus.h"
#include "support/site_fixture.h"
#include "watchlist/program_parts.h"
#include "watchlist/uploader_commands.h"
#include "watchlist/uploader_watch.h"
#include "watchlist/uploaders_file.h"
#include "window/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vexmoor {
namespace {

using ::testing::HasSubstr;

constexpr std::uint64_t kCat = 3810021;

class UploaderFollowTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    if (!m_bus.available())
      GTEST_SKIP() << "needs dbus-daemon";
    // Before anything in this process asks Qt for the session bus.
    m_bus.ExportToEnvironment();
    SiteFixture::SetUp();
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    unsetenv("VEXMOOR_NOTIFY");
    ReloadSettings();
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    site::SampleSiteOptions options;
    options.requireCookie = true;
    options.keepAlive = true;
    m_sample = std::make_shared<site::SampleSite>(std::move(*videos), options);
    m_site.SetKeepAlive(true);
    m_site.SetHandler(
        [sample = m_sample](const site::Request &request) { return sample->Answer(request); });
    // Each uploader checked every second, looked for every 50 ms.
    UploaderSettings uploaders;
    uploaders.checkInterval = std::chrono::seconds(1);
    m_seams.uploaders = uploaders;
    m_seams.uploaderTick = std::chrono::milliseconds(50);
    testing::SetProgramSeams(m_seams);
    testing::WriteBytes(m_dir.File("zuvure.ini"), "170002|170001|");
  }
  void TearDown() override {
    unsetenv("VEXMOOR_WEB_API");
    SiteFixture::TearDown();
  }

  static std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (const VideoRow &row : testing::Program().list.Rows())
      entries.push_back(row.entry);
    return entries;
  }
  // Waits until the site has answered `more` further space lists.
  bool WaitForChecks(int more) {
    const int target = m_sample->uploaders().Searches() + more;
    return testing::WaitUntil([&] { return m_sample->uploaders().Searches() >= target; }, 20000);
  }
  void FollowByTyping(const std::string &text) {
    testing::TypeIntoEdit(QString::fromStdString(text));
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
  }

  testing::SessionBus m_bus;
  std::shared_ptr<site::SampleSite> m_sample;
};

TEST_F(UploaderFollowTest, AFollowAddsTheNewestTenAndANewUploadJoinsOnceWithANotice) {
  testing::NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  testing::RunProgram([&] {
    FollowByTyping("https://space.bilibili.com/3810021?spm_id_from=333.1007");
    ASSERT_TRUE(testing::WaitUntil([] { return testing::Program().list.Count() == 12; }, 20000));
    std::vector<std::string> expected = {"170001", "170002"};
    for (std::uint64_t aid = 114514000000003ull; aid <= 114514000000012ull; ++aid)
      expected.push_back(std::to_string(aid));
    EXPECT_EQ(Entries(), expected) << "the newest ten, oldest first, at the end";
    EXPECT_EQ(testing::Program().list.Row(11).title, "橘猫减肥第一天");
    EXPECT_EQ(AvNumberEdit.GetText(), "") << "the box is cleared";
    // Their figures come at once, not a round later.
    EXPECT_TRUE(testing::WaitUntil(
        [] { return testing::Program().list.Row(11).state == RowState::kFresh; }, 20000));
    EXPECT_EQ(testing::Program().list.Row(11).figures[0].value, 1200 + 311 * 11);

    // Later checks find nothing new: nothing is added, nothing told.
    ASSERT_TRUE(WaitForChecks(2));
    EXPECT_EQ(testing::Program().list.Count(), 12);
    EXPECT_TRUE(recorder.Notifications().empty());

    const int before = m_sample->uploaders().Searches();
    ASSERT_TRUE(m_sample->uploaders().Publish(kCat));
    ASSERT_TRUE(testing::WaitUntil([] { return testing::Program().list.Count() == 13; }, 20000));
    EXPECT_LE(m_sample->uploaders().Searches(), before + 2)
        << "the check on its way, and at most the next one";
    EXPECT_EQ(Entries().back(), "114514000000013");
    ASSERT_TRUE(recorder.WaitForNotifications(1));
    EXPECT_EQ(recorder.Notifications()[0].summary, "UP主 橘子汽水君 发布了新视频：下雨天的窗台");

    // Told once, added once.
    ASSERT_TRUE(WaitForChecks(3));
    EXPECT_EQ(testing::Program().list.Count(), 13);
    EXPECT_EQ(recorder.Notifications().size(), 1u);

    // Typed again: a box says so, nothing more is asked.
    testing::WhenModalOpens([](QWidget *box) {
      EXPECT_THAT(testing::BoxText(box).toStdString(), HasSubstr("已经关注了这位UP主"));
      testing::CloseBox(box);
    });
    FollowByTyping("UID:3810021");
    testing::Settle();
    EXPECT_EQ(testing::Program().list.Count(), 13);
  });
  EXPECT_EQ(m_sample->uploaders().RefusedSearches(), 0) << "every signature was accepted";
  EXPECT_THAT(ReadWholeFile(m_dir.File(kUploadersFileName)), HasSubstr("\n3810021 # 橘子汽水君\n"));
  EXPECT_THAT(ReadWholeFile(m_dir.File("zuvure.ini")), ::testing::StartsWith("114514000000013|"));

  // The followers were kept at each check.
  const Clock clock;
  auto store = history::Store::Open(m_dir.File(history::kHistoryFileName), clock, nullptr);
  ASSERT_TRUE(store);
  const auto samples = history::FollowerSamples(*store, kCat);
  ASSERT_GE(samples.size(), 2u);
  EXPECT_EQ(samples.front().followers, 128000);
  EXPECT_GT(samples.back().followers, samples.front().followers);
}

TEST_F(UploaderFollowTest, TheFollowsAndWhatWasSeenCarryOverToTheNextRun) {
  testing::NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  testing::RunProgram([&] {
    FollowByTyping("mid:5520017");
    ASSERT_TRUE(testing::WaitUntil([] { return testing::Program().list.Count() == 5; }, 20000));
  });
  m_site.ClearRequests();
  testing::RunProgram([&] {
    ASSERT_NE(testing::Program().uploaders, nullptr);
    ASSERT_EQ(testing::Program().uploaders->States().size(), 1u);
    EXPECT_EQ(testing::Program().uploaders->States()[0].name, "厨房里的阿杰");
    // The checks after the start add nothing: what they list was seen before.
    ASSERT_TRUE(WaitForChecks(2));
    EXPECT_EQ(testing::Program().list.Count(), 5);
    ASSERT_TRUE(m_sample->uploaders().Publish(5520017));
    ASSERT_TRUE(testing::WaitUntil([] { return testing::Program().list.Count() == 6; }, 20000));
    ASSERT_TRUE(recorder.WaitForNotifications(1));
    EXPECT_EQ(recorder.Notifications()[0].summary, "UP主 厨房里的阿杰 发布了新视频：一锅出的焖饭");

    // Unfollowed: the videos stay, no more checks of them.
    testing::Program().uploaders->Unfollow(5520017);
    EXPECT_EQ(testing::Program().list.Count(), 6);
  });
  EXPECT_EQ(recorder.Notifications().size(), 1u);
  EXPECT_EQ(LoadUploaders(m_dir.path()).uploaders.size(), 0u);
}

TEST_F(UploaderFollowTest, TheRowMenuFollowsTheRowsUploaderAndThePanelShowsThem) {
  testing::RunProgram([&] {
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (menu == nullptr || !menu->isVisible())
        return;
      poll->stop();
      poll->deleteLater();
      for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("关注这位UP主"))
          QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                            menu->actionGeometry(action).center());
    });
    poll->start();
    QTest::mouseClick(MainWindow.widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      testing::RowCentre(1));
    // 170001 is 橘子汽水君's: their newest ten join, 170001 itself is listed already.
    ASSERT_TRUE(testing::WaitUntil([] { return testing::Program().list.Count() == 12; }, 20000));

    // An unknown MID typed is not followed, and a box says why.
    bool told = false;
    testing::WhenModalOpens([&told](QWidget *box) {
      EXPECT_THAT(testing::BoxText(box).toStdString(), HasSubstr("网站没有这位UP主"));
      told = true;
      testing::CloseBox(box);
    });
    FollowByTyping("uid:404");
    ASSERT_TRUE(testing::WaitUntil([&told] { return told; }, 20000));
    EXPECT_EQ(testing::Program().uploaders->States().size(), 1u);
    // A hidden space is followed, and says why in the panel.
    FollowByTyping("space.bilibili.com/53013");
    ASSERT_TRUE(testing::WaitUntil(
        [] {
          const auto &states = testing::Program().uploaders->States();
          return states.size() == 2 && !states[1].problem.empty();
        },
        20000));

    OpenUploaderPanel(testing::Program());
    auto *table = MainWindow.widget()->findChild<QTableWidget *>("ListDialogTable");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(testing::WaitUntil([table] { return table->rowCount() == 2; }));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("橘子汽水君"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("3810021"));
    EXPECT_THAT(table->item(0, 2)->text().toStdString(), ::testing::StartsWith("128,"));
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("正常"));
    EXPECT_EQ(table->item(1, 6)->text().toStdString(),
              "UP主的空间未公开，代码 53013：用户隐私设置未公开");

    // Unfollow from the panel: the row goes, the videos stay.
    table->selectRow(1);
    auto *unfollow = table->window()->findChild<QAbstractButton *>("ListDialogButton3");
    ASSERT_NE(unfollow, nullptr);
    QTest::mouseClick(unfollow, Qt::LeftButton);
    ASSERT_TRUE(testing::WaitUntil([table] { return table->rowCount() == 1; }));
    EXPECT_EQ(testing::Program().list.Count(), 12);
    table->window()->close();
  });
}

} // namespace
} // namespace vexmoor
