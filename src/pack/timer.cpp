#include "pack/timer.h"

#include "pack/window_host.h"

#include <QTimer>
#include <QWidget>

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
  QObject::connect(timer, &QTimer::timeout, timer, [procedure = std::move(procedure)] {
    if (procedure)
      procedure();
  });
  timer->start(g_periodOverrideMs > 0 ? g_periodOverrideMs : periodMs);
}

void OverrideTimerPeriod(int periodMs) { g_periodOverrideMs = periodMs > 0 ? periodMs : 0; }

} // namespace vexmoor::pack
