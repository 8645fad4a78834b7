#include "pack/responsive_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <new>
#include <thread>
#include <vector>

namespace vexmoor::pack {

namespace {

int g_waitDepth = 0;
bool g_quitting = false;
std::vector<std::function<void()>> g_deferred;
std::function<void()> g_waitEnded;

bool OnGuiThread() {
  const QCoreApplication *app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Each deferred action goes back through the loop, so that it runs where a
// fresh message would: after the input that waited, never inside a wait.
void ReleaseDeferred() {
  std::vector<std::function<void()>> actions;
  actions.swap(g_deferred);
  for (auto &action : actions)
    QTimer::singleShot(0, QCoreApplication::instance(), [action = std::move(action)]() mutable {
      DeferWhileWaiting(std::move(action));
    });
}

} // namespace

void RunResponsively(const std::function<void()> &work) {
  if (g_quitting)
    return;
  if (!OnGuiThread()) {
    work();
    return;
  }
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    dispatcher->wakeUp();
  });
  ++g_waitDepth;
  // processEvents, not a nested QEventLoop: a loop told to quit by PostQuit
  // would return at once, and the work must still be waited for.
  while (!done)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  worker.join();
  --g_waitDepth;
  if (g_waitDepth == 0 && !g_deferred.empty())
    ReleaseDeferred();
  if (g_waitEnded) {
    const auto observer = g_waitEnded;
    observer();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
      // Out of memory on the worker: told here, where the box can be shown.
      if (const std::new_handler handler = std::get_new_handler())
        handler();
      throw;
    }
  }
}

bool IsWaiting() { return g_waitDepth > 0; }

void DeferWhileWaiting(std::function<void()> action) {
  if (g_waitDepth > 0) {
    g_deferred.push_back(std::move(action));
    return;
  }
  action();
}

bool IsQuitting() { return g_quitting; }

void MarkQuitting() { g_quitting = true; }

void ResetQuitting() { g_quitting = false; }

void SetWaitEndedObserver(std::function<void()> observer) { g_waitEnded = std::move(observer); }

} // namespace vexmoor::pack
