// What the window redraws while it waits: the logo's frames and nothing else,
// and nothing at all while it cannot be seen.

#include "pack/edit_widget.h"
#include "pack/host_widget.h"
#include "pack/picture_widget.h"
#include "pack_window.h"

#include <QPainter>
#include <QScreen>

namespace vexmoor::pack::testing {
namespace {

// Counts the paint events of every widget of a window, and where they were.
class PaintCounter final : public QObject {
public:
  explicit PaintCounter(QWidget *window) {
    for (QWidget *widget : window->findChildren<QWidget *>())
      widget->installEventFilter(this);
    window->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      painted[watched] += static_cast<QPaintEvent *>(event)->region();
    return false;
  }
  std::map<QObject *, QRegion> painted;
};

class DrawingTest : public PackWindowTest {
protected:
  PackPicture *logo() const { return qobject_cast<PackPicture *>(picture.widget()); }
  HostWidget *window() const { return static_cast<HostWidget *>(host.widget()); }
  QImage Screen() const { return window()->screen()->grabWindow(window()->winId()).toImage(); }
  // Waits until the logo has shown `count` more frames.
  void WaitFrames(int count) {
    for (int i = 0; i < count; ++i) {
      const int frame = logo()->currentFrame();
      ASSERT_SOON(logo()->currentFrame() != frame);
    }
  }
};

TEST_F(DrawingTest, LogoFramesChangeTheLogosPixelsAndRepaintNothingElse) {
  ASSERT_NE(logo(), nullptr);
  WaitFrames(1);
  PaintCounter counter(window());
  const QImage before = Screen();
  const QRect logoRect = logo()->geometry();
  bool logoChanged = false;
  for (int i = 0; i < 4 && !logoChanged; ++i) {
    WaitFrames(1);
    logoChanged = Screen().copy(logoRect) != before.copy(logoRect);
  }
  EXPECT_TRUE(logoChanged);
  // Everything outside the logo is as it was, and no widget was repainted:
  // not the background, the table, or the logo through Qt's repaint pass.
  QImage outside = Screen();
  QImage outsideBefore = before;
  for (QImage *image : {&outside, &outsideBefore}) {
    QPainter painter(image);
    painter.fillRect(logoRect, Qt::black);
  }
  EXPECT_EQ(outside, outsideBefore);
  EXPECT_TRUE(counter.painted.empty()) << counter.painted.size() << " widgets repainted";
}

TEST_F(DrawingTest, ARepaintOfTheLogoLeavesWhatIsBehindIt) {
  PaintCounter counter(window());
  logo()->update();
  ASSERT_SOON(counter.painted.count(logo()) == 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.painted[logo()], QRegion(logo()->rect()));
  EXPECT_EQ(counter.painted.count(window()), 0u); // the host's background
  EXPECT_EQ(counter.painted.count(table.widget()), 0u);
  // The logo is drawn over the host's own pixels: no seam at its edges.
  const QImage screen = Screen();
  const QImage backdrop = window()->Backdrop();
  const QRect r = logo()->geometry();
  EXPECT_EQ(screen.pixel(r.left(), r.top()) & 0xFFFFFF,
            backdrop.pixel(r.left(), r.top()) & 0xFFFFFF);
}

TEST_F(DrawingTest, LogoStopsWhileTheWindowCannotBeSeen) {
  ASSERT_TRUE(logo()->isPlaying());
  struct Case {
    const char *what;
    std::function<void()> away, back;
  };
  const Case cases[] = {
      {"minimized", [this] { window()->showMinimized(); }, [this] { window()->showNormal(); }},
      {"hidden", [this] { window()->hide(); }, [this] { window()->show(); }},
      {"covered", [this] { window()->SetCovered(true); }, [this] { window()->SetCovered(false); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.away();
    EXPECT_SOON(!logo()->isPlaying());
    const int frame = logo()->currentFrame();
    QTest::qWait(150); // several frames' worth: it must not move
    EXPECT_EQ(logo()->currentFrame(), frame);
    c.back();
    EXPECT_SOON(logo()->isPlaying());
    WaitFrames(1);
  }
}

TEST_F(DrawingTest, CaretStopsBlinkingAfterAWhileWithoutInputAndBlinksAgainOnInput) {
  const int flash = QApplication::cursorFlashTime();
  ASSERT_GT(flash, 0);
  PackEdit::OverrideBlinkTimeout(200);
  auto *box = edit.widget();
  box->activateWindow();
  box->setFocus();
  QTest::keyClick(box, Qt::Key_1);
  EXPECT_EQ(QApplication::cursorFlashTime(), flash);
  EXPECT_SOON(QApplication::cursorFlashTime() == 0);
  QTest::keyClick(box, Qt::Key_2);
  EXPECT_EQ(QApplication::cursorFlashTime(), flash);
  PackEdit::OverrideBlinkTimeout(0);
  QTest::keyClick(box, Qt::Key_3); // back to the program's timeout
  EXPECT_EQ(QApplication::cursorFlashTime(), flash);
}

} // namespace
} // namespace vexmoor::pack::testing
