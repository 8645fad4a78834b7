#include "pack/timer.h"

#include "pack/responsive_wait.h"
#include "pack/window_host.h"

#include <QPointer>
#include <QTimer>

#include <QWidget>
#include <memory>

namespace vexmoor::pack {

namespace {
int g_periodOverrideMs = 0;
} // namespace

void SetTimer(WindowHost &window, int id, int periodMs, std::function<void()> procedure) {
  QWidget *widget = window.widget();
  if (widget == nullptr)
    return;
  // One timer per identifier on a window: setting it again replaces it.
  const QString name = QStringLiteral("PackTimer%1").arg(id);
  auto *timer = widget->findChild<QTimer *>(name, Qt::FindDirectChildrenOnly);
  if (timer == nullptr) {
    timer = new QTimer(widget);
    timer->setObjectName(name);
  } else {
    timer->disconnect();
  }
  // Qt's timers, like the system's, never queue a second tick behind a slow one.
  // A tick during an off-thread wait is held until the wait is over, as a
  // blocked thread would take it afterwards, and at most one is held.
  auto pending = std::make_shared<bool>(false);
  auto run = [procedure = std::move(procedure), pending] {
    *pending = false;
    if (procedure)
      procedure();
  };
  QObject::connect(timer, &QTimer::timeout, timer, [run, pending, guard = QPointer<QTimer>(timer)] {
    if (!IsWaiting()) {
      run();
      return;
    }
    if (*pending)
      return;
    *pending = true;
    DeferWhileWaiting([run, pending, guard] {
      if (guard != nullptr && guard->isActive() && *pending)
        run();
    });
  });
  timer->start(g_periodOverrideMs > 0 ? g_periodOverrideMs : periodMs);
}

struct Ticker::Timer {
  QTimer timer;
};

Ticker::Ticker(int periodMs, std::function<void()> procedure) : m_timer(std::make_unique<Timer>()) {
  QObject::connect(&m_timer->timer, &QTimer::timeout, &m_timer->timer,
                   [procedure = std::move(procedure)] {
                     if (procedure)
                       procedure();
                   });
  m_timer->timer.start(g_periodOverrideMs > 0 ? g_periodOverrideMs : periodMs);
}

Ticker::~Ticker() = default;

void OverrideTimerPeriod(int periodMs) { g_periodOverrideMs = periodMs > 0 ? periodMs : 0; }

} // namespace vexmoor::pack
