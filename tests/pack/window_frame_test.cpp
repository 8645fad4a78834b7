/*
 * Checks how a frameless window is resized, maximised, restored and reopened, and how its controls
 * and background follow. The fixture makes the shared window resizable and anchors two of its
 * controls; the tests then send mouse input to the window and read the geometry back. Size changes
 * may arrive only after some passes of the event loop, so most of them are awaited and not read at
 * once. Tests that need a window without these settings, or one from a next run, destroy it,
 * deliver the deferred deletes and create it again.
 */
#include "pack/host_widget.h"
#include "pack_window.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace vexmoor::pack::testing {
namespace {

class WindowFrameTest : public PackWindowTest {
protected:
  void SetUp() override {
    // The base set-up comes first, because the calls below work on its window and controls.
    PackWindowTest::SetUp();
    host.SetResizable(800, 500);
    // Anchored on all sides, the table stretches with the window, while the delete button, held at
    // the top and right, moves with the right edge and keeps its size.
    table.SetAnchors(true, true, true, true);
    deleteButton.SetAnchors(false, true, true, false);
  }

  // Input goes to the QWindow, so that Qt itself finds the widget under the point, as it does for
  // a real mouse.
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
  // The design size is also the lower limit, which the resize test runs into.
  EXPECT_EQ(window->minimumSize(), QSize(800, 500));
  // QWIDGETSIZE_MAX is Qt's default maximum and stands for no limit.
  EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  auto *grip = window->findChild<QWidget *>(QStringLiteral("SizeGrip"));
  ASSERT_NE(grip, nullptr);
  EXPECT_TRUE(grip->isVisible());
  // QRect's bottomRight is the last pixel inside, so a grip in the corner of 800 x 500 ends at
  // 799, 499.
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
  // Each size is awaited before the next drag, whose starting point depends on it.
  EXPECT_SOON(window->size() == QSize(950, 500));
  Drag(QPoint(400, 498), QPoint(0, 120)); // bottom edge
  EXPECT_SOON(window->size() == QSize(950, 620));
  auto *grip = window->findChild<QWidget *>(QStringLiteral("SizeGrip"));
  Drag(InWindow(grip), QPoint(150, 80));
  EXPECT_SOON(window->size() == QSize(1100, 700));

  // The window has grown by 300 and 200, so the table goes from 740 x 340 to 1040 x 540 and the
  // delete button from x 450 to 750; the add button and the picture have no anchors set here and
  // stay.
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
  // At the minimum width the left edge has nothing to give, and the drag must not push the whole
  // window along instead.
  Drag(QPoint(1, 350), QPoint(200, 0)); // left edge: the right edge stays put
  EXPECT_EQ(window->width(), 800);
  EXPECT_EQ(window->pos(), before);
  // The width is back at the design's, but the height keeps its extra 200 pixels.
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
  // The table keeps its margins of 30 pixels on the left and right, 60 together.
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
  // A change that must not happen cannot be polled for, so the test gives it some time to show.
  QTest::qWait(50);
  EXPECT_FALSE(window->isMaximized());
  // The double-click below the title bar is reported like the other two, though it changes
  // nothing.
  EXPECT_EQ(Count(kWmLButtonDblClk), 3);
}

TEST_F(WindowFrameTest, TheTitleBarsMaximiseButtonMaximisesAndRestores) {
  host.Attach(":/assets/background.jpg",
              kTitleIcon | kTitleCaption | kTitleClose | kTitleMaximize | kTitleMinimize, 100);
  QWidget *window = host.widget();
  auto button = [window](const char *name) { return window->findChild<QPushButton *>(name); };
  QPushButton *maximise = button("TitleMaximizeButton");
  ASSERT_NE(maximise, nullptr);
  ASSERT_SOON(maximise->isVisible());
  // Right to left: close, maximise, minimise.
  EXPECT_GT(button("TitleCloseButton")->x(), maximise->x());
  EXPECT_GT(maximise->x(), button("TitleMinimizeButton")->x());
  const QRect normal = window->geometry();
  // Kept to compare with the glyph shown while maximised.
  const QImage normalGlyph = maximise->grab().toImage();
  Click(maximise);
  ASSERT_SOON(window->isMaximized());
  EXPECT_EQ(sysCommands.back(), kScMaximize);
  EXPECT_SOON(maximise->geometry().right() < window->width() - 32) << "it follows the edge";
  EXPECT_NE(maximise->grab().toImage(), normalGlyph) << "the glyph says restore";
  Click(maximise);
  EXPECT_SOON(!window->isMaximized() && window->geometry() == normal);
  EXPECT_EQ(sysCommands.back(), kScRestore);
  // A handler that keeps the command keeps the window as it is.
  messageResults[kWmSysCommand] = 0;
  Click(maximise);
  QTest::qWait(50);
  EXPECT_FALSE(window->isMaximized());
}

TEST_F(WindowFrameTest, AWindowThatKeepsItsSizeShowsNoMaximiseButton) {
  host.Destroy();
  // Delivers deferred deletes now, so that a widget left to deleteLater is gone before the next
  // window is made.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  host.Create("Vexmoor", 800, 500);
  // The maximise button is asked for, but SetResizable is not called, so the button exists and
  // stays hidden.
  host.Attach(":/assets/background.jpg", kTitleClose | kTitleMaximize | kTitleMinimize, 100);
  host.Show(0);
  auto *maximise = host.widget()->findChild<QPushButton *>("TitleMaximizeButton");
  ASSERT_NE(maximise, nullptr);
  EXPECT_FALSE(maximise->isVisible());
  EXPECT_EQ(maximise->accessibleName(), Q(u"最大化"));
}

// The strip under the title bar, where the controls stand on the picture: as
// much of it shows the picture at any size as at the design's.
TEST_F(WindowFrameTest, TheBackgroundFollowsTheWindowsSize) {
  auto *hostWidget = static_cast<HostWidget *>(host.widget());
  // Gives the share of the strip's pixels in the plain background colour; the lower it is, the
  // more of the picture shows. With 45 of the 90 rows plain it would be 0.5.
  auto fillShare = [hostWidget] {
    const QRect strip(0, kTitleBarHeight + 6, hostWidget->width(), 90);
    const QImage drawn = hostWidget->BackgroundImage(strip);
    const QRgb fill = hostWidget->backgroundColor().rgb();
    int plain = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        plain += drawn.pixel(x, y) == fill;
    return double(plain) / (drawn.width() * drawn.height());
  };
  const double design = fillShare();
  // One size grows both ways, one is very wide and one is higher than wide, so the picture has to
  // cover quite different shapes.
  for (const QSize size : {QSize(1000, 600), QSize(1600, 520), QSize(900, 1000)}) {
    hostWidget->resize(size);
    ASSERT_SOON(hostWidget->size() == size);
    // The share may rise by two hundredths at most over the design's.
    EXPECT_LE(fillShare(), design + 0.02) << size.width() << "x" << size.height();
  }
  host.ToggleMaximized();
  ASSERT_SOON(hostWidget->isMaximized());
  EXPECT_LE(fillShare(), design + 0.02) << "maximised";
}

TEST_F(WindowFrameTest, GeometryComesBackFromItsBytes) {
  QWidget *window = host.widget();
  // Taller, and still on the screen: a stored size larger than it is fitted.
  Drag(InWindow(window->findChild<QWidget *>(QStringLiteral("SizeGrip"))), QPoint(0, 60));
  ASSERT_SOON(window->size() == QSize(800, 560));
  // Taken before maximising, so the two byte strings hold different states of one window.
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
  // Bytes that cannot be read are refused and leave the new window at its size.
  EXPECT_FALSE(host.RestoreGeometry("not a geometry"));
  EXPECT_FALSE(host.RestoreGeometry(""));
  EXPECT_EQ(host.widget()->size(), QSize(800, 500));
  EXPECT_TRUE(host.RestoreGeometry(normal));
  EXPECT_EQ(host.widget()->geometry(), saved);
  EXPECT_TRUE(host.RestoreGeometry(maximised));
  // The maximised state is looked for only once the window is shown.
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
  // The same drag widens a resizable window to 950 pixels; here neither it nor the double-click
  // may have an effect.
  Drag(QPoint(798, 250), QPoint(150, 0));
  DoubleClick(window, QPoint(300, 15));
  QTest::qWait(50);
  EXPECT_EQ(window->size(), QSize(800, 500));
  EXPECT_FALSE(host.IsMaximized());
}

} // namespace
} // namespace vexmoor::pack::testing
