#include "pack/window_host.h"

#include "pack/close_request.h"
#include "pack/host_widget.h"
#include "pack/responsive_wait.h"
#include "pack/warm_up.h"
#include "pack/widget_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QIcon>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace vexmoor::pack {

namespace {

// The available area of the screen that `frame` covers most; the primary
// screen's when it covers none.
QRect AvailableAreaFor(const QRect &frame) {
  QRect best;
  qint64 bestCovered = 0;
  for (const QScreen *screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry().intersected(frame);
    const qint64 covered = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (covered > bestCovered) {
      bestCovered = covered;
      best = screen->availableGeometry();
    }
  }
  if (best.isNull())
    if (const QScreen *primary = QGuiApplication::primaryScreen())
      best = primary->availableGeometry();
  return best;
}

// The normal rectangle of QWidget::saveGeometry's bytes, as stored: a magic
// number, a version, the frame rectangle, then the normal one.
std::optional<QRect> StoredNormalGeometry(const QByteArray &bytes) {
  QDataStream stream(bytes);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0, minor = 0;
  qint32 frame[4] = {}, normal[4] = {};
  stream >> magic >> major >> minor;
  for (qint32 &value : frame)
    stream >> value;
  for (qint32 &value : normal)
    stream >> value;
  if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB)
    return std::nullopt;
  return QRect(QPoint(normal[0], normal[1]), QPoint(normal[2], normal[3]));
}

} // namespace

std::optional<QRect> FitToScreens(const QRect &frame, const QSize &minimum) {
  // Measured in 64 bits: a rectangle at the integer limits has no width in 32.
  const qint64 width = qint64(frame.right()) - frame.left() + 1;
  const qint64 height = qint64(frame.bottom()) - frame.top() + 1;
  if (width <= 0 || height <= 0 || width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX)
    return std::nullopt;
  const QRect area = AvailableAreaFor(frame);
  if (area.isEmpty())
    return frame;
  const QSize size = frame.size().boundedTo(area.size()).expandedTo(minimum);
  // The whole window on the area; its top left corner first when it is larger.
  const auto place = [](qint64 at, int start, int length, int extent) {
    const qint64 last = qint64(start) + length - extent;
    return int(std::clamp<qint64>(at, start, std::max<qint64>(start, last)));
  };
  return QRect(place(frame.left(), area.left(), area.width(), size.width()),
               place(frame.top(), area.top(), area.height(), size.height()), size.width(),
               size.height());
}

WindowHost::WindowHost() = default;

WindowHost::~WindowHost() {
  if (m_widget != nullptr && QCoreApplication::instance() != nullptr)
    delete m_widget.data();
}

Handle WindowHost::Create(std::string_view caption, int width, int height) {
  if (m_widget != nullptr)
    Destroy();
  // The program decides when it ends (PostQuit), not the last window.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // A new main window is a new run (tests run the program more than once).
  ResetQuitting();
  PassCloseRequestsThroughBoxes();
  auto *widget = new HostWidget(handle());
  widget->setWindowTitle(FromCp936(caption));
  widget->setFixedSize(width, height);
  widget->SetDesignSize(QSize(width, height));
  widget->setWindowIcon(WindowIcon());
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    widget->move((work.width() - work.left() - width) / 2,
                 (work.height() - work.top() - height) / 2);
  }
  m_widget = widget;
  return handle();
}

void WindowHost::Attach(const char *backgroundResource, int titleFlags, int opacity) {
  HostWidget *host = Live();
  if (host == nullptr)
    return;
  // The title bar first: it sets up the style and fonts while the background
  // is still being decoded.
  FinishWarmUp();
  host->SetTitleFlags(titleFlags);
  const DecodedImage background = TakeImage(QString::fromUtf8(backgroundResource));
  host->SetBackground(background.frames.empty() ? QImage() : background.frames.front(), opacity);
}

void WindowHost::SetResizable(int minimumWidth, int minimumHeight) {
  if (HostWidget *host = Live())
    host->SetResizable(QSize(minimumWidth, minimumHeight));
}

std::string WindowHost::SaveGeometry() const {
  const HostWidget *host = Live();
  if (host == nullptr)
    return {};
  const QByteArray bytes = host->saveGeometry();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool WindowHost::RestoreGeometry(std::string_view bytes) {
  HostWidget *host = Live();
  if (host == nullptr || bytes.empty())
    return false;
  const QByteArray stored(bytes.data(), qsizetype(bytes.size()));
  // The stored rectangle itself is fitted, before Qt bounds or moves it: one
  // no window can have is no place at all.
  const std::optional<QRect> normal = StoredNormalGeometry(stored);
  const std::optional<QRect> fitted =
      normal ? FitToScreens(*normal, host->minimumSize()) : std::nullopt;
  if (!fitted || !host->restoreGeometry(stored))
    return false;
  // Qt's state (maximised or not) is kept; the normal place is ours.
  const Qt::WindowStates state = host->windowState();
  host->setWindowState(Qt::WindowNoState);
  host->setGeometry(*fitted);
  host->setWindowState(state);
  return true;
}

bool WindowHost::IsMaximized() const {
  const HostWidget *host = Live();
  return host != nullptr && host->isMaximized();
}

void WindowHost::ToggleMaximized() {
  if (HostWidget *host = Live(); host != nullptr && host->isResizable())
    host->ToggleMaximized();
}

void WindowHost::Show(int effect) {
  HostWidget *host = Live();
  if (host == nullptr)
    return;
  host->PlayOpening(effect);
  if ((host = Live()) != nullptr)
    host->activateWindow();
}

void WindowHost::SetClosingEffect(int effect) {
  if (HostWidget *host = Live())
    host->SetClosingEffect(effect);
}

void WindowHost::SetMessageHandler(MessageHandler handler) {
  if (HostWidget *host = Live())
    host->messageHandler = std::move(handler);
}

void WindowHost::SetClickHandler(EventHandler handler) {
  if (HostWidget *host = Live())
    host->clickHandler = std::move(handler);
}

void WindowHost::SetDoubleClickHandler(EventHandler handler) {
  if (HostWidget *host = Live())
    host->doubleClickHandler = std::move(handler);
}

void WindowHost::PostClose() {
  if (HostWidget *host = Live())
    host->PostClose();
}

Handle WindowHost::handle() const { return reinterpret_cast<Handle>(this); }

QWidget *WindowHost::widget() const {
  return m_widget != nullptr && !m_widget->isDestroyed() ? m_widget.data() : nullptr;
}

HostWidget *WindowHost::Live() const { return static_cast<HostWidget *>(widget()); }

void WindowHost::Destroy() {
  HostWidget *widget = m_widget;
  if (widget == nullptr)
    return;
  m_widget = nullptr;
  widget->DestroyWindow();
  // Outside any event loop (after RunLoop has returned) a deferred deletion
  // would never run.
  if (QThread::currentThread()->loopLevel() == 0)
    delete widget;
}

} // namespace vexmoor::pack
