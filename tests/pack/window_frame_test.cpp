#include "pack_window.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace vexmoor::pack::testing {
namespace {

class WindowFrameTest : public PackWindowTest {
protected:
  void SetUp() override {
    PackWindowTest::SetUp();
    host.SetResizable(800, 500);
    table.SetAnchors(true, true, true, true);
    deleteButton.SetAnchors(false, true, true, false);
  }

  QWindow *Window() const { return WindowOf(host.widget()); }

  // Presses at `from` (window coordinates), moves by `by` and releases.
  void Drag(QPoint from, QPoint by) {
    QTest::mousePress(Window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Window(), from + by);
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + by);
  }
};

TEST_F(WindowFrameTest, OpensAtTheDesignSizeWithAGripAndNoUpperBound) {
  QWidget *window = host.widget();
  EXPECT_EQ(window->size(), QSize(800, 500));
  EXPECT_EQ(window->minimumSize(), QSize(800, 500));
  EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  auto *grip = window->findChild<QWidget *>(QStringLiteral("SizeGrip"));
  ASSERT_NE(grip, nullptr);
  EXPECT_TRUE(grip->isVisible());
  EXPECT_EQ(grip->geometry().bottomRight(), QPoint(799, 499));
  // The design's places, anchored or not.
  EXPECT_EQ(table.widget()->geometry(), QRect(30, 130, 740, 340));
  EXPECT_EQ(deleteButton.widget()->geometry(), QRect(450, 55, 80, 40));
}

// The edges and the grip resize the window; anchored controls follow the
// edges they are anchored to, the others stay where they were put.
TEST_F(WindowFrameTest, EdgesAndGripResizeAndAnchoredControlsFollow) {
  QWidget *window = host.widget();
  Drag(QPoint(798, 250), QPoint(150, 0)); // right edge
  EXPECT_SOON(window->size() == QSize(950, 500));
  Drag(QPoint(400, 498), QPoint(0, 120)); // bottom edge
  EXPECT_SOON(window->size() == QSize(950, 620));
  auto *grip = window->findChild<QWidget *>(QStringLiteral("SizeGrip"));
  Drag(InWindow(grip), QPoint(150, 80));
  EXPECT_SOON(window->size() == QSize(1100, 700));

  EXPECT_EQ(table.widget()->geometry(), QRect(30, 130, 1040, 540));
  EXPECT_EQ(deleteButton.widget()->geometry(), QRect(750, 55, 80, 40));
  EXPECT_EQ(addButton.widget()->geometry(), QRect(350, 55, 80, 40));
  EXPECT_EQ(picture.widget()->geometry(), QRect(600, 35, 80, 80));
  EXPECT_EQ(grip->geometry().bottomRight(), QPoint(1099, 699));
  auto *close = window->findChild<QPushButton *>(QStringLiteral("TitleCloseButton"));
  EXPECT_GT(close->geometry().right(), 1060);

  // Never below the minimum, from either side.
  Drag(QPoint(1098, 350), QPoint(-900, 0));
  EXPECT_SOON(window->width() == 800);
  const QPoint before = window->pos();
  Drag(QPoint(1, 350), QPoint(200, 0)); // left edge: the right edge stays put
  EXPECT_EQ(window->width(), 800);
  EXPECT_EQ(window->pos(), before);
  EXPECT_EQ(table.widget()->geometry(), QRect(30, 130, 740, 540));
  EXPECT_TRUE(events.empty());
}

TEST_F(WindowFrameTest, DoubleClickOnTheTitleBarMaximisesAndRestores) {
  QWidget *window = host.widget();
  const QRect normal = window->geometry();
  DoubleClick(window, QPoint(300, 15));
  ASSERT_SOON(window->isMaximized());
  EXPECT_TRUE(host.IsMaximized());
  EXPECT_SOON(window->size() == QGuiApplication::primaryScreen()->availableGeometry().size());
  EXPECT_EQ(table.widget()->width(), window->width() - 60);
  // Maximised, the background does not drag the window.
  const QPoint maximisedAt = window->pos();
  Drag(QPoint(300, 15), QPoint(40, 30));
  EXPECT_EQ(window->pos(), maximisedAt);
  DoubleClick(window, QPoint(300, 15));
  EXPECT_SOON(!window->isMaximized() && window->geometry() == normal);
  EXPECT_EQ(table.widget()->geometry(), QRect(30, 130, 740, 340));
  // Below the title bar a double-click on the background changes nothing.
  DoubleClick(window, QPoint(560, 100));
  QTest::qWait(50);
  EXPECT_FALSE(window->isMaximized());
  EXPECT_EQ(Count(kWmLButtonDblClk), 3);
}

TEST_F(WindowFrameTest, GeometryComesBackFromItsBytes) {
  QWidget *window = host.widget();
  // Taller, and still on the screen: a stored size larger than it is fitted.
  Drag(InWindow(window->findChild<QWidget *>(QStringLiteral("SizeGrip"))), QPoint(0, 60));
  ASSERT_SOON(window->size() == QSize(800, 560));
  const std::string normal = host.SaveGeometry();
  const QRect saved = window->geometry();
  host.ToggleMaximized();
  ASSERT_SOON(window->isMaximized());
  const std::string maximised = host.SaveGeometry();

  // The next run: the window made again, then put where it was.
  host.Destroy();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  host.Create("Vexmoor", 800, 500);
  host.SetResizable(800, 500);
  EXPECT_FALSE(host.RestoreGeometry("not a geometry"));
  EXPECT_FALSE(host.RestoreGeometry(""));
  EXPECT_EQ(host.widget()->size(), QSize(800, 500));
  EXPECT_TRUE(host.RestoreGeometry(normal));
  EXPECT_EQ(host.widget()->geometry(), saved);
  EXPECT_TRUE(host.RestoreGeometry(maximised));
  host.Show(0);
  EXPECT_SOON(host.IsMaximized());
}

TEST_F(WindowFrameTest, AWindowNotMadeResizableKeepsItsSize) {
  host.Destroy();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  host.Create("Vexmoor", 800, 500);
  host.Show(0);
  QWidget *window = host.widget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("SizeGrip")), nullptr);
  Drag(QPoint(798, 250), QPoint(150, 0));
  DoubleClick(window, QPoint(300, 15));
  QTest::qWait(50);
  EXPECT_EQ(window->size(), QSize(800, 500));
  EXPECT_FALSE(host.IsMaximized());
}

} // namespace
} // namespace vexmoor::pack::testing
