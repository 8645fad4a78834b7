// A round that failed reads as one: the line under the table says when and
// why, and "重试失败的行" beside it (or in a row's menu) asks those rows
// again, and only those.

#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "video/site_settings.h"
#include "watchlist/program_parts.h"
#include "window/controls.h"
#include "window/table_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class FailedRoundTest : public testing::SiteFixture {
protected:
  static QString Line() {
    auto *label = RefreshStatusControl.widget()->findChild<QLabel *>("StatusText");
    return label != nullptr ? label->text() : QString();
  }
  static QAbstractButton *Retry() {
    return RefreshStatusControl.widget()->findChild<QAbstractButton *>("StatusAction");
  }
  static bool RetryShown() { return Retry() != nullptr && Retry()->isVisible(); }
  // Points the program at a port where nothing listens any more.
  void UseDeadSite() {
    auto dead = std::make_unique<site::SiteServer>();
    m_deadPort = dead->port();
    dead->Stop();
    dead.reset();
    setenv("VEXMOOR_API_HOST", ("127.0.0.1:" + std::to_string(m_deadPort)).c_str(), 1);
    ReloadSettings();
  }
  std::uint16_t m_deadPort = 0;
};

TEST_F(FailedRoundTest, NoSiteSaysTheRoundFailedAndTheRetryAsksAgain) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "3|2|1|");
  UseDeadSite();
  std::unique_ptr<site::SiteServer> revived;
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.RowCount(), 3);
    EXPECT_THAT(Line().toStdString(),
                MatchesRegex("上次刷新 ..:..:.. · 全部 3 行失败：网站没有回复：连接被拒绝 · "
                             "下次 ..:..:.."));
    ASSERT_TRUE(RetryShown());
    EXPECT_EQ(Retry()->text(), QStringLiteral("重试失败的行"));
    EXPECT_TRUE(VideoTable.IsRowDimmed(1));

    // The site is back on the same address; the click asks the three rows.
    revived = std::make_unique<site::SiteServer>(m_deadPort);
    revived->SetDefault(Reply::Xml(testing::VideoRecord{}.Xml()));
    testing::ClickWindowAt(testing::CentreOf(Retry()));
    ASSERT_TRUE(testing::WaitUntil([] { return !testing::Program().refreshing && !RetryShown(); }));
    EXPECT_EQ(revived->RequestCount(), 3u);
    EXPECT_THAT(Line().toStdString(), MatchesRegex("上次刷新 ..:..:.. · 下次 ..:..:.."));
    EXPECT_FALSE(VideoTable.IsRowDimmed(1));
    EXPECT_EQ(VideoTable.GetCellText(2, 3), "100");
  });
}

// Only the rows that failed are asked again; the row menu offers the retry
// while there are any.
TEST_F(FailedRoundTest, TheRetryAsksOnlyTheFailedRows) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "3|2|1|");
  m_site.SetDefault(Reply::Xml(testing::VideoRecord{}.Xml()));
  Reply cut = Reply::Xml(testing::VideoRecord{}.Xml());
  cut.cutAfter = 0;
  m_site.Script("2", cut);
  const auto pickRetryFromMenu = [](QStringList &texts) {
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &texts] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (menu == nullptr || !menu->isVisible())
        return;
      poll->stop();
      poll->deleteLater();
      for (QAction *action : menu->actions())
        texts << action->text();
      QAction *last = menu->actions().back();
      if (last->text() != QStringLiteral("重试失败的行")) {
        menu->close();
        return;
      }
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        menu->actionGeometry(last).center());
    });
    poll->start();
    QTest::mouseClick(MainWindow.widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      testing::RowCentre(1));
  };
  testing::RunProgram([&] {
    EXPECT_THAT(Line().toStdString(), HasSubstr("1 / 3 行失败：网站没有回复"));
    EXPECT_FALSE(VideoTable.IsRowDimmed(1));
    EXPECT_TRUE(VideoTable.IsRowDimmed(2));
    m_site.ClearRequests();
    m_site.Script("2", Reply::Xml(testing::VideoRecord{}.Xml()));
    QStringList texts;
    pickRetryFromMenu(texts);
    EXPECT_EQ(texts.back(), QStringLiteral("重试失败的行"));
    ASSERT_TRUE(testing::WaitUntil([] { return !testing::Program().refreshing && !RetryShown(); }));
    EXPECT_THAT(RequestedIds(), ElementsAre("2"));
    EXPECT_FALSE(VideoTable.IsRowDimmed(2));
    // Nothing failed: the menu has no retry.
    texts.clear();
    pickRetryFromMenu(texts);
    EXPECT_EQ(texts.back(), QStringLiteral("删除"));
  });
}

} // namespace
} // namespace vexmoor
