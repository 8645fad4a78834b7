// The program in-process on a private X display and a private session bus
// that has a tray host (a StatusNotifierWatcher): its item is registered,
// closing the window keeps the rounds going, the menu pauses and resumes
// them, and 退出 ends the program with the list saved. This file has its own
// main: the display, the bus and the host must be there before Qt starts.

#include "app/settings_file.h"
#include "app/tray.h"
#include "history/history_store.h"
#include "pack/application.h"
#include "pack/tray_icon.h"
#include "platform/codepage.h"
#include "support/child_process.h"
#include "support/notification_recorder.h"
#include "support/program_driver.h"
#include "support/session_bus.h"
#include "support/site_fixture.h"
#include "support/x_server.h"
#include "watchlist/program_parts.h"
#include "window/controls.h"
#include "window/refresh_status.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using testing::VideoRecord;
using namespace std::chrono_literals;

// What main made for every test of this file.
struct Desktop {
  testing::XServer x;
  testing::SessionBus bus;
  std::unique_ptr<ChildProcess> watcher;
  bool ready = false;
};
Desktop *g_desktop = nullptr;

QAction *MenuItem(const char *name) {
  ProgramTray *tray = CurrentTray();
  return tray == nullptr ? nullptr
                         : tray->icon().menu()->findChild<QAction *>(QString::fromLatin1(name));
}

class TrayTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    if (g_desktop == nullptr || !g_desktop->ready)
      GTEST_SKIP() << "needs Xvfb, dbus-daemon and the test tray host";
    SiteFixture::SetUp();
    m_site.SetHandler([this](const site::Request &request) {
      ++m_requests;
      VideoRecord record;
      record.title = "视频" + request.id;
      record.play = request.id == "1" && m_passed ? "10050" : "500";
      // The site down: a reply without the figures, as an error page is.
      if (m_down)
        return Reply::Status("HTTP/1.0 503 Service Unavailable", "<html>busy</html>");
      return Reply::Xml(record.Xml());
    });
    testing::WriteBytes(m_dir.File("zuvure.ini"), "3|1|2|");
    m_seams.refreshPeriod = 50ms;
    testing::SetProgramSeams(m_seams);
  }
  std::atomic<int> m_requests{0};
  std::atomic<bool> m_passed{false};
  std::atomic<bool> m_down{false};
};

TEST_F(TrayTest, ClosingHidesTheWindowTheRoundsGoOnAndQuitSavesTheList) {
  testing::RunProgram([&] {
    ASSERT_NE(CurrentTray(), nullptr) << "the desktop's tray was not seen";
    EXPECT_TRUE(testing::WaitUntil(
        [] { return g_desktop->watcher->OutputSoFar().find("item ") != std::string::npos; }, 20000))
        << "no item registered with the host: " << g_desktop->watcher->OutputSoFar();
    const QString tip = CurrentTray()->icon().icon()->toolTip();
    EXPECT_NE(tip.indexOf(QStringLiteral("3 个视频")), -1) << tip.toStdString();
    EXPECT_NE(tip.indexOf(QStringLiteral("上次刷新")), -1) << tip.toStdString();

    // The title bar's close button, as a person closes it.
    testing::ClickWindowAt(testing::CentreOf(
        MainWindow.widget()->findChild<QWidget *>(QStringLiteral("TitleCloseButton"))));
    EXPECT_TRUE(testing::WaitUntil([] { return !MainWindow.widget()->isVisible(); }));
    ASSERT_NE(MainWindow.widget(), nullptr) << "the window is hidden, not gone";
    const int before = m_requests;
    EXPECT_TRUE(testing::WaitUntil([&] { return m_requests >= before + 6; }, 20000))
        << "rounds after the close: " << m_requests - before;
    EXPECT_TRUE(LoadStoredSettings(m_dir.path()).closeHintTold) << "the balloon is told once";

    // 暂停刷新: the rounds wait, the icon and the line say so.
    ASSERT_NE(MenuItem("TrayPause"), nullptr);
    MenuItem("TrayPause")->trigger();
    EXPECT_TRUE(testing::WaitUntil([] { return CurrentTray()->Paused(); }));
    EXPECT_TRUE(testing::WaitUntil([] { return !testing::Program().refreshing; }, 10000));
    EXPECT_EQ(CurrentTray()->icon().badge(), pack::TrayIcon::Badge::kPaused);
    EXPECT_EQ(MenuItem("TrayPause")->text(), QStringLiteral("继续刷新"));
    EXPECT_NE(CurrentTray()->icon().icon()->toolTip().indexOf(QStringLiteral("已暂停刷新")), -1);
    EXPECT_NE(Cp936ToUtf8(RefreshStatusLine.Text()).find("已暂停刷新"), std::string::npos);
    MenuItem("TrayPause")->trigger();
    const int resumed = m_requests;
    EXPECT_TRUE(testing::WaitUntil([&] { return m_requests >= resumed + 3; }, 20000));
    EXPECT_EQ(CurrentTray()->icon().badge(), pack::TrayIcon::Badge::kNone);

    // A click on the icon brings the window back, another hides it.
    CurrentTray()->icon().icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(testing::WaitUntil([] { return MainWindow.widget()->isVisible(); }));
    CurrentTray()->icon().icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(testing::WaitUntil([] { return !MainWindow.widget()->isVisible(); }));

    // 退出 with the window hidden: the list is written as the program ends.
    std::remove(m_dir.File("zuvure.ini").c_str());
    ASSERT_NE(MenuItem("TrayQuit"), nullptr);
    MenuItem("TrayQuit")->trigger();
  });
  EXPECT_EQ(MainWindow.widget(), nullptr);
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "3|1|2|");
}

TEST_F(TrayTest, AFailedRoundShowsOnTheIconAndInTheTooltipUntilOneSucceeds) {
  testing::RunProgram([&] {
    ASSERT_NE(CurrentTray(), nullptr);
    EXPECT_EQ(CurrentTray()->icon().badge(), pack::TrayIcon::Badge::kNone);
    m_down = true;
    EXPECT_TRUE(testing::WaitUntil(
        [] { return CurrentTray()->icon().badge() == pack::TrayIcon::Badge::kFailed; }, 20000));
    const QString tip = CurrentTray()->icon().icon()->toolTip();
    EXPECT_NE(tip.indexOf(QStringLiteral("上次刷新失败 3 / 3 行：")), -1) << tip.toStdString();
    m_down = false;
    EXPECT_TRUE(testing::WaitUntil(
        [] { return CurrentTray()->icon().badge() == pack::TrayIcon::Badge::kNone; }, 20000));
    EXPECT_EQ(CurrentTray()->icon().icon()->toolTip().indexOf(QStringLiteral("失败")), -1);
    CurrentTray()->Quit();
  });
}

TEST_F(TrayTest, WithCloseToTrayOffClosingEndsTheProgram) {
  StoredSettings settings;
  settings.closeToTray = false;
  ASSERT_TRUE(SaveStoredSettings(m_dir.path(), settings));
  testing::RunProgram([&] {
    ASSERT_NE(CurrentTray(), nullptr);
    testing::ClickWindowAt(testing::CentreOf(
        MainWindow.widget()->findChild<QWidget *>(QStringLiteral("TitleCloseButton"))));
  });
  EXPECT_EQ(MainWindow.widget(), nullptr);
  EXPECT_EQ(CurrentTray(), nullptr);
}

TEST_F(TrayTest, AMilestonesNotificationBringsTheWindowOutOfTheTray) {
  testing::NotificationRecorder recorder(g_desktop->bus);
  ASSERT_TRUE(recorder.available());
  testing::RunProgram([&] {
    ASSERT_NE(CurrentTray(), nullptr);
    testing::ClickWindowAt(testing::CentreOf(
        MainWindow.widget()->findChild<QWidget *>(QStringLiteral("TitleCloseButton"))));
    ASSERT_TRUE(testing::WaitUntil([] { return !MainWindow.widget()->isVisible(); }));
    // The balloon of the first close comes as a notification where the tray speaks D-Bus.
    ASSERT_TRUE(testing::WaitUntil([&] { return recorder.Notifications().size() == 1; }, 20000));
    EXPECT_EQ(recorder.Notifications()[0].summary, "Vexmoor 还在托盘里");
    m_passed = true; // video 1 passes 1万 at the next round
    ASSERT_TRUE(testing::WaitUntil([&] { return recorder.Notifications().size() == 2; }, 20000));
    EXPECT_EQ(recorder.Notifications()[1].summary, "播放突破1万");
    EXPECT_FALSE(MainWindow.widget()->isVisible());
    // A person's click, once the notification is up.
    ASSERT_TRUE(recorder.InvokeAction(recorder.Notifications()[1].id));
    EXPECT_TRUE(testing::WaitUntil([] { return MainWindow.widget()->isVisible(); }, 20000));
    EXPECT_EQ(VideoTable.SelectedRow(), 2) << "the row of video 1";
    CurrentTray()->Quit();
  });
}

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no desktop.
  std::optional<vexmoor::Desktop> desktop;
  if (!GTEST_FLAG_GET(list_tests))
    desktop.emplace();
  if (desktop && desktop->x.available() && desktop->bus.available()) {
    desktop->bus.ExportToEnvironment();
    desktop->watcher = std::make_unique<vexmoor::testing::ChildProcess>(
        std::vector<std::string>{VEXMOOR_TRAY_WATCHER},
        std::map<std::string, std::optional<std::string>>{{"QT_QPA_PLATFORM", std::nullopt}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !desktop->ready) {
      desktop->ready = desktop->watcher->OutputSoFar().find("ready\n") != std::string::npos;
      if (!desktop->ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (desktop && desktop->ready) {
    setenv("DISPLAY", desktop->x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    vexmoor::g_desktop = &*desktop;
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int code = 0;
  {
    vexmoor::pack::Application app(argc, argv);
    code = RUN_ALL_TESTS();
  }
  vexmoor::g_desktop = nullptr;
  return code;
}
