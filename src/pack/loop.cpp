#include "pack/loop.h"

#include "pack/message_box_widget.h"
#include "pack/responsive_wait.h"
#include "pack/types.h"
#include "pack/widget_support.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace vexmoor::pack {

namespace {

// Released when memory runs out, so that the message box can still be built.
constexpr std::size_t kReserveBytes = 1u << 20;
char *g_reserve = nullptr;
bool g_outOfMemory = false;
int g_quitCode = 0;
// Made before memory runs out: building it then might fail.
OutOfMemoryNotice *g_notice = nullptr;

void OnOutOfMemory() {
  // Off the window's thread (a query's worker) no box can be shown there: the
  // failure travels as std::bad_alloc, which RunResponsively hands back to
  // the window's thread.
  if (const QCoreApplication *app = QCoreApplication::instance();
      app != nullptr && QThread::currentThread() != app->thread())
    throw std::bad_alloc();
  // The box itself may run out again: then end at once.
  if (g_outOfMemory)
    std::_Exit(1);
  g_outOfMemory = true;
  delete[] g_reserve;
  g_reserve = nullptr;
  if (QCoreApplication::instance() != nullptr)
    ShowMessageBox(nullptr, FromCp936(g_notice->text), FromCp936(g_notice->caption), kIconError,
                   {FromCp936(g_notice->button)});
  else // no window to show a box in
    std::fputs(g_notice->consoleLine.c_str(), stderr);
  // _Exit, not exit or abort: no static destructors or atexit handlers run
  // (they would touch Qt objects and the heap in whatever state the failed
  // allocation left them), and no core dump or crash report for a condition
  // the user has already been told about. The watch list is not saved.
  std::_Exit(1);
}

} // namespace

int RunLoop() {
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // A quit asked for before the loop runs (an end signal during the opening
  // effect, whose pauses dispatch the posted exit while no loop is there to
  // end) ends it at once.
  if (IsQuitting())
    return g_quitCode;
  return QApplication::exec();
}

void PostQuit(int code) {
  MarkQuitting();
  g_quitCode = code;
  // Outside any loop the quit is posted, so the next RunLoop still sees it;
  // one left over from an earlier run (a new window resets the flag) does nothing.
  if (QThread::currentThread()->loopLevel() == 0) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [code] {
          if (IsQuitting())
            QCoreApplication::exit(code);
        },
        Qt::QueuedConnection);
    return;
  }
  // Tells every running loop, the nested ones of open message boxes too, to end.
  QCoreApplication::exit(code);
}

void InstallOutOfMemoryHandler(OutOfMemoryNotice notice) {
  if (g_notice == nullptr)
    g_notice = new OutOfMemoryNotice;
  *g_notice = std::move(notice);
  if (g_reserve == nullptr)
    g_reserve = new char[kReserveBytes];
  std::set_new_handler(&OnOutOfMemory);
}

} // namespace vexmoor::pack
