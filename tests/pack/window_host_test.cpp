#include "pack/loop.h"
#include "pack_window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace vexmoor::pack::testing {
namespace {

using WindowHostTest = PackWindowTest;

QPushButton *TitleButton(const WindowHost &host, const char *name) {
  return host.widget()->findChild<QPushButton *>(QString::fromLatin1(name));
}

TEST_F(WindowHostTest, WindowIsFramelessFixedTranslucentAndPlacedInTheWorkArea) {
  QWidget *window = host.widget();
  EXPECT_EQ(window->size(), QSize(800, 500));
  EXPECT_EQ(window->minimumSize(), QSize(800, 500));
  EXPECT_EQ(window->maximumSize(), QSize(800, 500));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vexmoor"));
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(window->pos(),
            QPoint((work.width() - work.left() - 800) / 2, (work.height() - work.top() - 500) / 2));
  const QList<QSize> iconSizes = window->windowIcon().availableSizes();
  EXPECT_TRUE(iconSizes.contains(QSize(16, 16)));
  EXPECT_TRUE(iconSizes.contains(QSize(32, 32)));
}

TEST_F(WindowHostTest, BackgroundLetsTheDesktopShowThroughAtTheOpacity) {
  // Hide the controls: only the background and the title bar are drawn.
  for (QWidget *child : host.widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    child->hide();
  const QImage shot = host.widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // Outside the centred 665 x 420 image (it starts at 67, 40): colour only, alpha 100.
  const QColor border = shot.pixelColor(3, 495);
  EXPECT_NEAR(border.alpha(), 100, 2);
  // Over the image: image at alpha 100 over the colour at alpha 100.
  const QColor inside = shot.pixelColor(400, 400);
  EXPECT_NEAR(inside.alpha(), 100 + 100 * 155 / 255, 3);
  // The colour is the image's average: a light blue.
  EXPECT_GT(border.blue(), border.red());
  EXPECT_GT(border.lightness(), 128);
}

TEST_F(WindowHostTest, TitleButtonsSitTopRightCloseRightmost) {
  QPushButton *close = TitleButton(host, "TitleCloseButton");
  QPushButton *minimize = TitleButton(host, "TitleMinimizeButton");
  ASSERT_NE(close, nullptr);
  ASSERT_NE(minimize, nullptr);
  EXPECT_GT(close->geometry().right(), 760);
  EXPECT_LT(close->geometry().top(), 10);
  EXPECT_EQ(minimize->geometry().right() + 1, close->geometry().left());
  EXPECT_EQ(minimize->geometry().top(), close->geometry().top());
}

TEST_F(WindowHostTest, CloseButtonClickReportsKindOneThenRunsTheClosePath) {
  QPointer<QWidget> window = host.widget();
  QPushButton *close = TitleButton(host, "TitleCloseButton");
  Click(close);
  // The click is reported after the button posted the close message, before
  // the close message is handled.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, kKindTitleButton);
  EXPECT_EQ(std::count(messages.begin(), messages.begin() + events[0].messagesBefore, kWmClose), 0);
  EXPECT_SOON(window == nullptr);
  EXPECT_EQ(Count(kWmClose), 1);
  EXPECT_EQ(Count(kWmDestroy), 1);
  EXPECT_LT(std::find(messages.begin(), messages.end(), kWmClose),
            std::find(messages.begin(), messages.end(), kWmDestroy));
  EXPECT_EQ(host.widget(), nullptr);
  // No handler is called once the window is gone.
  const std::size_t seen = messages.size();
  host.PostClose();
  host.Destroy();
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.size(), seen);
}

TEST_F(WindowHostTest, MinimizeButtonSendsTheSystemCommandAndMinimizes) {
  Click(TitleButton(host, "TitleMinimizeButton"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, kKindTitleButton);
  EXPECT_SOON(host.widget()->isMinimized());
  EXPECT_EQ(sysCommands, std::vector<std::uintptr_t>{kScMinimize});
  EXPECT_EQ(Count(kWmClose), 0);
}

// The system's close request (Alt+F4, the window manager) takes the same path,
// and the handler's result for the close message decides whether it goes on.
TEST_F(WindowHostTest, SystemCloseArrivesAsTheCloseMessage) {
  struct Case {
    int closeResult;
    bool destroyed;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{-1, true}}) {
    SCOPED_TRACE(c.closeResult);
    messages.clear();
    messageResults[kWmClose] = c.closeResult;
    QPointer<QWidget> window = host.widget();
    window->close(); // what QWidgetWindow does on the system's close request
    EXPECT_EQ(Count(kWmClose), 1);
    EXPECT_EQ(Count(kWmDestroy), c.destroyed ? 1 : 0);
    EXPECT_EQ(host.widget() == nullptr, c.destroyed);
    if (!c.destroyed) {
      EXPECT_TRUE(window->isVisible());
    }
  }
}

// A quit asked for while the opening effect plays (its pauses dispatch the
// posted quit before any loop runs) still ends the loop that follows.
TEST_F(WindowHostTest, QuitDuringTheOpeningEffectEndsTheNextLoop) {
  QTimer::singleShot(0, [] { PostQuit(3); });
  host.Show(kEffectZoomFade);
  QTimer guard; // ends a loop that would otherwise run for ever
  guard.setSingleShot(true);
  bool guardFired = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    guardFired = true;
    QCoreApplication::exit(99);
  });
  guard.start(30000);
  EXPECT_EQ(RunLoop(), 3);
  EXPECT_FALSE(guardFired);
}

// The closing effect plays between the close and the destroy messages; the
// loop ends with the code that the destroy handler posts.
TEST_F(WindowHostTest, ClosePathPlaysTheEffectAndEndsTheLoop) {
  host.SetClosingEffect(kEffectZoomFade);
  bool overlaySeen = false;
  int destroyCalls = 0;
  host.SetMessageHandler([&](Handle, unsigned message, std::uintptr_t, std::intptr_t) {
    messages.push_back(message);
    if (message == kWmDestroy) {
      ++destroyCalls;
      PostQuit(0);
    }
    return -1;
  });
  // Not a child of the window: the window's own timers stop when it closes.
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (QWidget *w = host.widget(); w && w->findChild<QWidget *>(QStringLiteral("EffectOverlay")))
      overlaySeen = true;
  });
  probe.start(0);
  QTimer::singleShot(0, [&] { Click(TitleButton(host, "TitleCloseButton")); });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(overlaySeen);
  EXPECT_EQ(destroyCalls, 1);
  EXPECT_EQ(host.widget(), nullptr);
}

TEST_F(WindowHostTest, OpeningEffectHasFinishedWhenShowReturns) {
  host.widget()->hide();
  bool overlaySeen = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (host.widget()->findChild<QWidget *>(QStringLiteral("EffectOverlay")))
      overlaySeen = true;
  });
  probe.start(0);
  host.Show(kEffectZoomFade);
  EXPECT_TRUE(overlaySeen);
  EXPECT_TRUE(host.widget()->isVisible());
  EXPECT_EQ(host.widget()->findChild<QWidget *>(QStringLiteral("EffectOverlay")), nullptr);
}

TEST_F(WindowHostTest, ClickIsAPressAndAReleaseOverTheSameControl) {
  Click(addButton.widget(), InWindow(addButton.widget(), QPoint(10, 7)));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].control, addButton.handle());
  EXPECT_EQ(events[0].kind, kKindButton);
  EXPECT_FALSE(events[0].doubleClick);
  EXPECT_EQ(events[0].lParam, (7 << 16) | 10);

  // Pressed on one button, released on the other: no click.
  events.clear();
  QWindow *window = WindowOf(addButton.widget());
  QTest::mousePress(window, Qt::LeftButton, {}, InWindow(addButton.widget()));
  QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(deleteButton.widget()));
  EXPECT_TRUE(events.empty());
  // Messages reach the window-message handler too, before the controls.
  EXPECT_GE(Count(kWmLButtonDown), 2);
}

TEST_F(WindowHostTest, EveryControlReportsItsKindTheLabelNothing) {
  struct Case {
    const Control *control;
    int kind;
  };
  const Case cases[] = {{&addButton, kKindButton}, {&deleteButton, kKindButton},
                        {&edit, kKindEditBox},     {&picture, kKindPicture},
                        {&table, kKindReportList}, {&label, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.control->widget()->objectName().toStdString());
    events.clear();
    Click(c.control->widget());
    if (c.kind < 0) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].control, c.control->handle());
    EXPECT_EQ(events[0].kind, c.kind);
  }
}

TEST_F(WindowHostTest, DoubleClickOnAButtonIsTwoClicksAndADoubleClick) {
  DoubleClick(addButton.widget(), InWindow(addButton.widget()));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(events[0].doubleClick);
  EXPECT_TRUE(events[1].doubleClick);
  EXPECT_EQ(events[1].wParam, kDoubleClickWParam);
  EXPECT_EQ(events[1].kind, kKindButton);
  EXPECT_FALSE(events[2].doubleClick);
  for (const Event &e : events)
    EXPECT_EQ(e.control, addButton.handle());
}

TEST_F(WindowHostTest, DoubleClickOnTheTableFindsTheRowAlreadySelected) {
  AddRows(3);
  DoubleClick(table.widget(), RowPoint(table, 2));
  const auto dbl =
      std::find_if(events.begin(), events.end(), [](const Event &e) { return e.doubleClick; });
  ASSERT_NE(dbl, events.end());
  EXPECT_EQ(dbl->wParam, kDoubleClickWParam);
  EXPECT_EQ(dbl->kind, kKindReportList);
  EXPECT_EQ(dbl->control, table.handle());
  EXPECT_EQ(dbl->selectedRow, 2);

  // Below the last row: still reported, the selection stays.
  events.clear();
  QTableView *view = ViewOf(table);
  DoubleClick(table.widget(), view->viewport()->mapTo(view->window(), QPoint(20, 300)));
  const auto below =
      std::find_if(events.begin(), events.end(), [](const Event &e) { return e.doubleClick; });
  ASSERT_NE(below, events.end());
  EXPECT_EQ(below->kind, kKindReportList);
  EXPECT_EQ(below->selectedRow, 2);
  EXPECT_EQ(table.SelectedRow(), 2);
}

TEST_F(WindowHostTest, PressOnTheLabelOrTheBackgroundDragsTheWindow) {
  for (QPoint start : {InWindow(label.widget()), QPoint(400, 20)}) {
    QWindow *window = WindowOf(host.widget());
    const QPoint before = host.widget()->pos();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + QPoint(15, 9));
    EXPECT_SOON(host.widget()->pos() == before + QPoint(15, 9));
    // The pointer has not moved since: in the moved window it is back at `start`.
    QTest::mouseRelease(window, Qt::LeftButton, {}, start);
    EXPECT_EQ(host.widget()->pos(), before + QPoint(15, 9));
  }
  EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace vexmoor::pack::testing
