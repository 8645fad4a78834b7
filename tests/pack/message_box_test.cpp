#include "pack/loop.h"
#include "pack/message_box.h"
#include "pack/timer.h"
#include "pack_window.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <new>

namespace vexmoor::pack::testing {
namespace {

using MessageBoxTest = PackWindowTest;

QDialog *OpenBox() { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); }

QPushButton *BoxButton(QDialog *box, int number) {
  return box->findChild<QPushButton *>(QStringLiteral("MessageButton%1").arg(number));
}

// Runs `action` once the box is open (queued before the box's loop starts).
void WhenBoxOpens(std::function<void(QDialog *)> action) {
  QTimer::singleShot(0, [action = std::move(action)] {
    QDialog *box = nullptr;
    ASSERT_SOON((box = OpenBox()) != nullptr);
    action(box);
  });
}

TEST_F(MessageBoxTest, ShowsTextCaptionAndButtonsCentredOverTheOwner) {
  bool checked = false;
  WhenBoxOpens([&](QDialog *box) {
    EXPECT_EQ(box->objectName(), QStringLiteral("MessageBox"));
    EXPECT_EQ(box->windowTitle(), Q(u"提示"));
    EXPECT_EQ(box->parentWidget(), host.widget());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    auto *text = box->findChild<QLabel *>(QStringLiteral("MessageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), Q(u"你还没有选中条目呢！"));
    EXPECT_NE(box->findChild<QLabel *>(QStringLiteral("MessageIcon")), nullptr);
    ASSERT_NE(BoxButton(box, 1), nullptr);
    EXPECT_EQ(BoxButton(box, 1)->text(), Q(u"确认"));
    EXPECT_EQ(BoxButton(box, 2)->text(), QStringLiteral("Later"));
    EXPECT_EQ(BoxButton(box, 3), nullptr);
    const QPoint offset = box->frameGeometry().center() - host.widget()->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);
    checked = true;
    Click(BoxButton(box, 2));
  });
  const int result = MessageBox(&host, Cp(u"你还没有选中条目呢！"), Cp(u"提示"), kIconInformation,
                                {Cp(u"确认"), "Later"});
  EXPECT_TRUE(checked);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(MessageBoxTest, ClosedWithoutAButtonGivesZero) {
  WhenBoxOpens([](QDialog *box) { box->reject(); });
  EXPECT_EQ(MessageBox(&host, "text", "caption", kIconInformation, {"OK"}), 0);
}

// While the box is open, a click on the main window is dropped, not kept for
// later, and the window's timer still ticks.
TEST_F(MessageBoxTest, DropsClicksOnTheMainWindowButDispatchesTimerTicks) {
  int ticks = 0;
  OverrideTimerPeriod(5);
  SetTimer(host, 1, 60000, [&] { ++ticks; });
  int ticksInBox = 0;
  WhenBoxOpens([&](QDialog *box) {
    const int before = ticks;
    Click(addButton.widget());
    Click(table.widget(), RowPoint(table, 1));
    EXPECT_SOON(ticks > before + 1);
    ticksInBox = ticks - before;
    EXPECT_TRUE(events.empty());
    Click(BoxButton(box, 1));
  });
  AddRows(1);
  EXPECT_EQ(MessageBox(&host, "busy", "caption", kIconInformation, {"OK"}), 1);
  OverrideTimerPeriod(0);
  EXPECT_GT(ticksInBox, 1);
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(table.SelectedRow(), 0);
  // Afterwards the window takes clicks again.
  Click(addButton.widget());
  EXPECT_EQ(events.size(), 1u);
}

// The window closed while a box is open (a posted close, as the taskbar's
// command would be): the destroy handler's quit ends the box's loop and the
// main loop.
TEST_F(MessageBoxTest, ClosingTheWindowWhileABoxIsOpenEndsEveryLoop) {
  host.SetClosingEffect(kEffectZoomFade);
  int destroyed = 0;
  host.SetMessageHandler([&](Handle, unsigned message, std::uintptr_t, std::intptr_t) {
    if (message == kWmDestroy) {
      ++destroyed;
      PostQuit(0);
    }
    return -1;
  });
  int boxResult = -1;
  QTimer::singleShot(0, [&] {
    WhenBoxOpens([&](QDialog *) { host.PostClose(); });
    boxResult = MessageBox(&host, "open", "caption", kIconInformation, {"OK"});
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(boxResult, 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(host.widget(), nullptr);
}

// Out of memory: the box "内存不足" with the caption "error", then the process
// ends with code 1.
TEST(OutOfMemoryTest, ShowsTheBoxThenEndsTheProcess) {
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler({Cp(u"内存不足"), "error", Cp(u"确认"), ""});
        QTimer::singleShot(0, [] {
          QDialog *box = nullptr;
          if (!QTest::qWaitFor([&] { return (box = OpenBox()) != nullptr; }))
            std::_Exit(4);
          auto *text = box->findChild<QLabel *>(QStringLiteral("MessageText"));
          if (text == nullptr || text->text() != Q(u"内存不足") ||
              box->windowTitle() != QStringLiteral("error"))
            std::_Exit(2);
          BoxButton(box, 1)->click();
        });
        // What operator new does when an allocation fails.
        std::get_new_handler()();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

// A std::bad_alloc thrown while the loop delivers an event (as Qt's own
// allocations throw it) ends the same way, instead of unwinding through Qt.
TEST(OutOfMemoryTest, BadAllocInTheEventLoopShowsTheBox) {
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler({Cp(u"内存不足"), "error", Cp(u"确认"), ""});
        QTimer::singleShot(0, [] {
          QTimer::singleShot(0, [] {
            QDialog *box = nullptr;
            if (!QTest::qWaitFor([&] { return (box = OpenBox()) != nullptr; }))
              std::_Exit(4);
            auto *text = box->findChild<QLabel *>(QStringLiteral("MessageText"));
            if (text == nullptr || text->text() != Q(u"内存不足"))
              std::_Exit(2);
            BoxButton(box, 1)->click();
          });
          throw std::bad_alloc();
        });
        RunLoop();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace vexmoor::pack::testing
