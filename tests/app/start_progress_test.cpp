// A slow first refresh shows how far it is in a small window, which is gone
// when the main window appears; a quick one shows nothing.

#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;

class StartProgressTest : public testing::SiteFixture {
protected:
  // What the progress window showed, polled while the program starts.
  struct Seen {
    QStringList texts;
    QStringList problems;
    int mostDone = 0;
    bool withMainWindow = false;
  };
  static QWidget *ProgressWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "ProgressWindow" && widget->isVisible())
        return widget;
    return nullptr;
  }
  Seen RunAndWatch() {
    Seen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      QWidget *window = ProgressWindow();
      if (window == nullptr)
        return;
      // Each distinct text is kept once, in the order it first appeared, however many ticks saw
      // it.
      const QString text = window->findChild<QLabel *>("ProgressText")->text();
      if (!seen.texts.contains(text))
        seen.texts << text;
      const auto *problem = window->findChild<QLabel *>("ProgressProblem");
      // The label is read only while visible, so an empty text in the list would mean it was shown
      // with nothing to say.
      if (problem != nullptr && problem->isVisible() && !seen.problems.contains(problem->text()))
        seen.problems << problem->text();
      seen.mostDone = std::max(seen.mostDone, window->findChild<QProgressBar *>()->value());
      // Once true this stays true, so a single tick with both windows visible is enough to be
      // noticed.
      seen.withMainWindow |= MainWindow.widget() != nullptr && MainWindow.widget()->isVisible();
    });
    // At 5 ms a tick, a reply delayed by 400 ms leaves room for about 80 looks at each stage.
    poll.start(5);
    testing::RunProgram([] { EXPECT_EQ(ProgressWindow(), nullptr); });
    return seen;
  }
};

TEST_F(StartProgressTest, SlowFirstRefreshShowsHowFarItIs) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "1|2|3|");
  Reply slow = Reply::Xml(testing::VideoRecord{}.Xml());
  slow.delay = 400ms;
  m_site.SetDefault(slow);
  const Seen seen = RunAndWatch();
  // Other stages may be seen as well, so only the one for 2 of 3 is required.
  EXPECT_THAT(seen.texts, ::testing::IsSupersetOf({QStringLiteral("正在刷新 2 / 3")}));
  // The last step to 3 can pass between two ticks as the window closes, so 2 is enough.
  EXPECT_GE(seen.mostDone, 2);
  EXPECT_FALSE(seen.withMainWindow);
  EXPECT_EQ(m_site.RequestCount(), 3u);
}

// Failed rows are not progress: the window says how many failed and why.
TEST_F(StartProgressTest, FailedRowsAreToldAsTheyFail) {
  // Rows are queried from the end of the list, so this order asks for 1, 2 and then 3. Row 1
  // succeeds and row 2 fails, and the delayed reply for row 3 keeps the message about one failed
  // row on screen long enough to be polled.
  testing::WriteBytes(m_dir.File("zuvure.ini"), "3|2|1|");
  Reply good = Reply::Xml(testing::VideoRecord{}.Xml());
  good.delay = 400ms;
  m_site.SetDefault(good);
  // Copied after the delay was set, so the failing replies are slow too; cut after 0 bytes, they
  // deliver nothing.
  Reply cut = good;
  cut.cutAfter = 0;
  m_site.Script("2", cut);
  m_site.Script("3", cut);
  const Seen seen = RunAndWatch();
  EXPECT_THAT(seen.texts, ::testing::IsSupersetOf({QStringLiteral("正在刷新 2 / 3")}));
  EXPECT_THAT(seen.problems, ::testing::IsSupersetOf({QStringLiteral("1 行失败：网站没有回复")}));
  EXPECT_FALSE(seen.problems.contains(QString())) << "hidden while nothing failed";
}

TEST_F(StartProgressTest, QuickFirstRefreshShowsNoProgress) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "1|");
  m_site.SetDefault(Reply::Xml(testing::VideoRecord{}.Xml()));
  EXPECT_TRUE(RunAndWatch().texts.isEmpty());
}

} // namespace
} // namespace vexmoor
