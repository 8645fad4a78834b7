#include "pack/window_host.h"

#include "pack/close_request.h"
#include "pack/host_widget.h"
#include "pack/responsive_wait.h"
#include "pack/warm_up.h"
#include "pack/widget_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QScreen>
#include <QThread>

namespace vexmoor::pack {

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
  return host != nullptr && !bytes.empty() &&
         host->restoreGeometry(QByteArray(bytes.data(), qsizetype(bytes.size())));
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
