/*
 * Runs the whole application inside a test and works it by mouse and keyboard. RunProgram starts a
 * polling timer and then enters StartUp; the timer runs the script from within the main event loop
 * once the main window is visible, and afterwards clicks the close button so that the run can end.
 * Program may be called only while StartUp runs, as g_running is null otherwise. The click helpers
 * take positions in window coordinates, which CentreOf, RowCentre and BelowLastRow work out.
 */
#include "support/program_driver.h"

#include "support/site_fixture.h"

#include "app/startup.h"
#include "video/site_settings.h"
#include "window/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace vexmoor::testing {

namespace {

QWindow *MainWindowHandle() { return MainWindow.widget()->window()->windowHandle(); }

QTableView *Table() { return qobject_cast<QTableView *>(VideoTable.widget()); }

} // namespace

namespace {
VexmoorApp *g_running = nullptr;
} // namespace

ProgramParts &Program() { return g_running->parts(); }

void Settle(int timeoutMs) {
  // EXPECT records the failure but lets the script go on, so the window still gets closed.
  EXPECT_TRUE(WaitUntil([] { return Program().Settled(); }, timeoutMs)) << "commands still running";
}

int RunProgram(const std::function<void()> &script) { return RunProgram(script, WindowClaim{}); }

int RunProgram(const std::function<void()> &script, WindowClaim claim) {
  auto *poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, script] {
    // The opening effect processes events too; wait for the main loop itself.
    if (QThread::currentThread()->loopLevel() < 1 || MainWindow.widget() == nullptr ||
        !MainWindow.widget()->isVisible())
      return;
    // The timer must stop before the script runs: the script may process events itself, as
    // WaitUntil does, and the next tick would start it a second time.
    poll->stop();
    poll->deleteLater();
    script();
    // The script may have closed the window already.
    if (MainWindow.widget() != nullptr && MainWindow.widget()->isVisible())
      ClickWindowAt(CentreOf(MainWindow.widget()->findChild<QWidget *>("TitleCloseButton")));
  });
  poll->start();
  // The QPointer turns null once deleteLater has taken effect, so the delete at the end frees a
  // timer that is still there and otherwise does nothing.
  const QPointer<QTimer> leftover = poll; // a run may end before its window shows
  int code = 0;
  {
    VexmoorApp app(CurrentSettings(), ProgramSeams(), /*windowThread=*/true);
    g_running = &app;
    code = app.StartUp(std::move(claim));
    g_running = nullptr;
  }
  delete leftover.data();
  return code;
}

void ClickWindowAt(QPoint windowPos) {
  QTest::mouseClick(MainWindowHandle(), Qt::LeftButton, Qt::NoModifier, windowPos);
}

void DoubleClickWindowAt(QPoint windowPos) {
  // Press, release, then the press that the window system makes a double-click, release.
  QTest::mouseDClick(MainWindowHandle(), Qt::LeftButton, Qt::NoModifier, windowPos);
}

QPoint CentreOf(const QWidget *widget) {
  return widget->mapTo(widget->window(), widget->rect().center());
}

QPoint RowCentre(int row) {
  QTableView *table = Table();
  // Rows count from 1 here and from 0 in the model, so RowCentre(1) is the first row. visualRect
  // answers in viewport coordinates, so the mapping starts from the viewport, not the table.
  const QRect cell = table->visualRect(table->model()->index(row - 1, 0));
  return table->viewport()->mapTo(table->window(), cell.center());
}

QPoint BelowLastRow() {
  QTableView *table = Table();
  // Five pixels above the viewport's lower edge, which is below the last row only while the rows
  // do not fill the viewport.
  return table->viewport()->mapTo(table->window(), QPoint(40, table->viewport()->height() - 5));
}

void WhenModalOpens(const std::function<void(QWidget *)> &action) {
  // Call this before the step that opens the box: a modal box may hold up its caller in an event
  // loop of its own, where this timer still fires. The action runs once.
  auto *poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
    QWidget *box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible())
      return;
    poll->stop();
    poll->deleteLater();
    action(box);
  });
  poll->start();
}

QString BoxText(QWidget *box) {
  auto *label = box->findChild<QLabel *>("MessageText");
  return label != nullptr ? label->text() : QString();
}

QStringList BoxButtons(QWidget *box) {
  QStringList labels;
  // The buttons are named from 1 without gaps, so the first name not found ends the list: with
  // MessageButton1 and MessageButton2 present, the third lookup stops it.
  for (int i = 1;; ++i) {
    auto *button = box->findChild<QAbstractButton *>(QStringLiteral("MessageButton%1").arg(i));
    if (button == nullptr)
      break;
    labels << button->text();
  }
  return labels;
}

void CloseBox(QWidget *box) {
  auto *button = box->findChild<QAbstractButton *>("MessageButton1");
  // ASSERT leaves the function on failure, so the lines below do not meet a null button.
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    button->mapTo(box, button->rect().center()));
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    // qWait processes events while it waits; a plain sleep would hold up the very work the
    // condition waits for.
    QTest::qWait(5);
  }
  return true;
}

void TypeIntoEdit(const QString &text) {
  QWidget *edit = AvNumberEdit.widget();
  ClickWindowAt(CentreOf(edit));
  QTest::keyClicks(edit, text);
}

} // namespace vexmoor::testing
