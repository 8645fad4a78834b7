#include "pack/host_widget.h"

#include "pack/application.h"
#include "pack/button_widget.h"
#include "pack/warm_up.h"
#include "pack/widget_support.h"
#include "pack/window_coverage.h"
#include "pack/window_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vexmoor::pack {

namespace {

// The opening and closing effect: 180 ms, a frame every 18 ms after the first.
constexpr int kEffectFrames = 10;
constexpr int kEffectFrameMs = 18;
constexpr double kEffectSmallest = 0.8;

} // namespace

QIcon WindowIcon() {
  // Read once (Qt picks each size's best colour depth and its transparency).
  static std::string path;
  static QIcon icon;
  const std::string &wanted = CurrentApplicationIdentity().iconImage;
  if (wanted != path) {
    path = wanted;
    icon = path.empty() ? QIcon() : QIcon(QString::fromUtf8(path));
  }
  return icon;
}

EffectOverlay::EffectOverlay(QWidget *parent, QPixmap snapshot)
    : QWidget(parent), m_snapshot(std::move(snapshot)) {
  setObjectName(QStringLiteral("EffectOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // It sets every pixel itself: a frame repaints the overlay alone, not the
  // window and the controls under it as well.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(parent->rect());
}

void EffectOverlay::SetSnapshot(QPixmap snapshot) { m_snapshot = std::move(snapshot); }

void EffectOverlay::SetFrame(double scale, double alpha) {
  m_scale = scale;
  m_alpha = alpha;
}

void EffectOverlay::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Replace what the window and its controls drew with the scaled snapshot.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(m_alpha);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF size = QSizeF(rect().size()) * m_scale;
  const QRectF target(QPointF(rect().center()) - QPointF(size.width() / 2, size.height() / 2),
                      size);
  painter.drawPixmap(target, m_snapshot, QRectF(m_snapshot.rect()));
}

HostWidget::HostWidget(Handle handle) : m_handle(handle) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName(QStringLiteral("MainWindow"));
  m_icon = WindowIcon().pixmap(16, 16);
}

HostWidget::~HostWidget() = default;

void HostWidget::SetBackground(const QImage &image, int opacity) {
  m_background = image.convertToFormat(QImage::Format_ARGB32);
  m_opacity = std::clamp(opacity, 0, 255);
  if (!m_background.isNull()) {
    // The background colour is the image's average colour.
    quint64 r = 0, g = 0, b = 0;
    const qsizetype count = qsizetype(m_background.width()) * m_background.height();
    for (int y = 0; y < m_background.height(); ++y) {
      const auto *line = reinterpret_cast<const QRgb *>(m_background.constScanLine(y));
      for (int x = 0; x < m_background.width(); ++x) {
        r += qRed(line[x]);
        g += qGreen(line[x]);
        b += qBlue(line[x]);
      }
    }
    m_backgroundColor = QColor(int(r / count), int(g / count), int(b / count));
  }
  InvalidateBackdrop();
}

QRect HostWidget::BackgroundRect() const {
  const QSize own = m_background.size();
  double scale = 1.0;
  if (m_designSize.isValid() && !m_designSize.isEmpty())
    scale = std::max(
        {1.0, double(width()) / m_designSize.width(), double(height()) / m_designSize.height()});
  const QSize shown(int(std::lround(own.width() * scale)), int(std::lround(own.height() * scale)));
  // Centred, but never lower than in the design: the strip under the title
  // bar, where the controls sit, keeps its clouds in a wide, low window too.
  const int designTop = m_designSize.isValid() ? (m_designSize.height() - own.height()) / 2 : 0;
  const int top = std::min((height() - shown.height()) / 2, std::max(designTop, 0));
  return QRect(QPoint((width() - shown.width()) / 2, top), shown);
}

QImage HostWidget::BackgroundImage(const QRect &area) const {
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(m_backgroundColor);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(BackgroundRect().translated(-area.topLeft()), m_background);
  return image;
}

void HostWidget::SetTitleFlags(int flags) {
  m_titleFlags = flags;
  delete m_closeButton;
  delete m_minimizeButton;
  delete m_maximizeButton;
  const TitleButtonNames &names = CurrentApplicationIdentity().titleButtons;
  auto makeButton = [this](PackButton::Glyph glyph, const char *name,
                           const std::string &accessibleName) {
    auto *button = new PackButton(this, glyph);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName.empty() ? QString::fromLatin1(name)
                                                     : FromCp936(accessibleName));
    button->setFocusPolicy(Qt::NoFocus);
    button->router.ref = {this, reinterpret_cast<Handle>(button), kKindTitleButton};
    button->show();
    return button;
  };
  if (flags & kTitleClose) {
    PackButton *button = makeButton(PackButton::Glyph::Close, "TitleCloseButton", names.close);
    connect(button, &QPushButton::clicked, this, &HostWidget::PostClose);
    m_closeButton = button;
  }
  if (flags & kTitleMinimize) {
    PackButton *button =
        makeButton(PackButton::Glyph::Minimize, "TitleMinimizeButton", names.minimize);
    connect(button, &QPushButton::clicked, this, [this] {
      // Posted like the system command it stands for.
      if (!isMinimized())
        QMetaObject::invokeMethod(this, &HostWidget::Minimize, Qt::QueuedConnection);
    });
    m_minimizeButton = button;
  }
  if (flags & kTitleMaximize) {
    PackButton *button =
        makeButton(PackButton::Glyph::Maximize, "TitleMaximizeButton", names.maximize);
    connect(button, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(this, &HostWidget::MaximizeOrRestore, Qt::QueuedConnection);
    });
    m_maximizeButton = button;
  }
  LayOutTitleButtons();
  InvalidateBackdrop();
}

void HostWidget::LayOutTitleButtons() {
  constexpr int kButtonWidth = 32, kButtonHeight = 26, kTop = 4, kRight = 6;
  int x = width() - kRight - kButtonWidth;
  for (QWidget *button : {m_closeButton.data(), m_maximizeButton.data(), m_minimizeButton.data()}) {
    if (button == nullptr)
      continue;
    // A window that cannot be resized shows no maximise button.
    if (button == m_maximizeButton) {
      button->setVisible(m_resizable);
      if (!m_resizable)
        continue;
    }
    button->setGeometry(x, kTop, kButtonWidth, kButtonHeight);
    x -= kButtonWidth;
  }
}

void HostWidget::Minimize() {
  if (m_destroyed || isMinimized())
    return;
  if (SendMessage(kWmSysCommand, kScMinimize, 0))
    showMinimized();
}

void HostWidget::MaximizeOrRestore() {
  if (m_destroyed || !m_resizable)
    return;
  if (SendMessage(kWmSysCommand, isMaximized() ? kScRestore : kScMaximize, 0))
    ToggleMaximized();
}

bool HostWidget::SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (!messageHandler)
    return true;
  // A copy: the handler may replace or clear the host's handlers while it runs.
  const MessageHandler handler = messageHandler;
  return handler(m_handle, message, wParam, lParam) == -1;
}

void HostWidget::ReportEvent(const EventHandler &handler, Handle control, std::uintptr_t wParam,
                             std::intptr_t lParam, int kind) const {
  if (!handler)
    return;
  const EventHandler copy = handler;
  copy(m_handle, control, wParam, lParam, kind);
}

const QImage &HostWidget::Backdrop() const {
  const qreal ratio = devicePixelRatioF();
  if (!m_backdrop.isNull() && m_backdrop.devicePixelRatio() == ratio &&
      m_backdrop.deviceIndependentSize().toSize() == size())
    return m_backdrop;
  // Everything the host draws itself is still, so it is drawn once; a repaint
  // (a control's frame, an expose) only copies the part it needs.
  m_backdrop = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  m_backdrop.setDevicePixelRatio(ratio);
  m_backdrop.fill(Qt::transparent);
  QPainter painter(&m_backdrop);
  QColor fill = m_backgroundColor;
  fill.setAlpha(m_opacity);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), fill);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!m_background.isNull()) {
    painter.setOpacity(m_opacity / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(BackgroundRect(), m_background);
    painter.setOpacity(1.0);
  }
  if ((m_titleFlags & kTitleIcon) && !m_icon.isNull())
    painter.drawPixmap(QRect(11, 11, 16, 16), m_icon);
  if (m_titleFlags & kTitleCaption) {
    painter.setPen(QColor(255, 255, 255, 250));
    painter.setFont(MakeFont({"", 14}));
    const int left = (m_titleFlags & kTitleIcon) ? 33 : 11;
    painter.drawText(QRect(left, 8, width() / 2, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle());
  }
  ++m_backdropVersion;
  return m_backdrop;
}

void HostWidget::InvalidateBackdrop() {
  m_backdrop = QImage();
  update();
}

void HostWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The native window exists from the first show on; its exposure says
  // whether the window can be seen (unmapped, minimized by the window manager).
  if (QWindow *window = windowHandle(); window != nullptr && window != m_watchedWindow) {
    window->installEventFilter(this);
    m_watchedWindow = window;
    WatchCoverage(*this);
  }
  UpdateOnScreen();
}

void HostWidget::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  UpdateOnScreen();
}

bool HostWidget::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_watchedWindow && event->type() == QEvent::Expose)
    UpdateOnScreen();
  return QWidget::eventFilter(watched, event);
}

void HostWidget::SetCovered(bool covered) {
  m_covered = covered;
  UpdateOnScreen();
}

void HostWidget::UpdateOnScreen() {
  const QWindow *window = windowHandle();
  const bool onScreen =
      isVisible() && !isMinimized() && window != nullptr && window->isExposed() && !m_covered;
  if (onScreen == m_onScreen)
    return;
  m_onScreen = onScreen;
  emit onScreenChanged(onScreen);
}

void HostWidget::paintEvent(QPaintEvent *event) {
  const QImage &backdrop = Backdrop();
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect &rect : event->region())
    painter.drawImage(rect, backdrop,
                      QRectF(rect.topLeft() * backdrop.devicePixelRatio(),
                             rect.size() * backdrop.devicePixelRatio()));
}

void HostWidget::changeEvent(QEvent *event) {
  if (event->type() == QEvent::WindowTitleChange)
    InvalidateBackdrop();
  else if (event->type() == QEvent::WindowStateChange) {
    UpdateOnScreen();
    LayOutFrame(); // no grip on a maximised window
    if (m_maximizeButton != nullptr)
      m_maximizeButton->update(); // its glyph says restore
  }
  QWidget::changeEvent(event);
}

void HostWidget::mousePressEvent(QMouseEvent *event) {
  // Reaches here for presses on the background and on the label.
  const QPoint pos = event->position().toPoint();
  const unsigned message = event->button() == Qt::RightButton ? kWmRButtonDown : kWmLButtonDown;
  if (!SendMessage(message, 0, MakeLParam(pos)) || event->button() != Qt::LeftButton)
    return;
  pressedControl = nullptr;
  const QPoint global = event->globalPosition().toPoint();
  if (const Qt::Edges edges = ResizeEdgesAt(pos); edges) {
    BeginResize(edges, global);
    return;
  }
  m_pressPending = true;
  m_pressGlobal = global;
  m_dragOffset = global - frameGeometry().topLeft();
}

void HostWidget::mouseMoveEvent(QMouseEvent *event) {
  const QPoint global = event->globalPosition().toPoint();
  if (!(event->buttons() & Qt::LeftButton)) {
    // Hovering: the pointer shows where a press would resize.
    if (const Qt::Edges edges = ResizeEdgesAt(event->position().toPoint()); edges)
      setCursor(CursorFor(edges));
    else
      unsetCursor();
    return;
  }
  if (m_resizeEdges) {
    ContinueResize(global);
    return;
  }
  if (m_pressPending &&
      (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
    m_pressPending = false;
    if (isMaximized())
      return; // a maximised window stays where it is
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
      return;
    m_dragging = true;
  }
  if (m_dragging)
    move(global - m_dragOffset);
}

void HostWidget::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    m_dragging = false;
    m_pressPending = false;
    EndResize();
    pressedControl = nullptr;
    SendMessage(kWmLButtonUp, 0, MakeLParam(event->position().toPoint()));
  }
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint pos = event->position().toPoint();
  if (!SendMessage(kWmLButtonDblClk, 0, MakeLParam(pos)))
    return;
  if (m_resizable && pos.y() < kTitleBarHeight && !ResizeEdgesAt(pos)) {
    ToggleMaximized();
    return;
  }
  mousePressEvent(event);
}

void HostWidget::closeEvent(QCloseEvent *event) {
  // The system's close request takes the host's close path; Qt's own close
  // would hide the window without the effect and the destroy message.
  event->ignore();
  HandleClose();
}

void HostWidget::PostClose() {
  QMetaObject::invokeMethod(this, &HostWidget::HandleClose, Qt::QueuedConnection);
}

void HostWidget::HandleClose() {
  if (m_destroyed || m_closing)
    return;
  if (m_effectRunning) {
    m_closePending = true;
    return;
  }
  if (!SendMessage(kWmClose, 0, 0))
    return;
  m_closing = true;
  // The window's timers end with it; none may tick while it closes.
  for (QTimer *timer : findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
    timer->stop();
  if (m_closingEffect == kEffectZoomFade && isVisible())
    PlayEffect(false);
  DestroyWindow();
}

void HostWidget::DestroyWindow() {
  if (m_destroyed)
    return;
  m_destroyed = true;
  // Hidden first, as a destroyed window is before it hears of it: a box that
  // the destroy message opens stands alone.
  hide();
  SendMessage(kWmDestroy, 0, 0);
  messageHandler = nullptr;
  clickHandler = nullptr;
  doubleClickHandler = nullptr;
  deleteLater();
}

// The window as drawn, never larger than the window the window system made
// nor than its screen: a size that was asked for but not given costs no
// memory here.
QPixmap HostWidget::Snapshot() {
  QSize real = size();
  if (const QWindow *window = windowHandle(); window != nullptr && window->isVisible())
    real = real.boundedTo(window->size());
  if (const QScreen *shownOn = screen())
    real = real.boundedTo(shownOn->geometry().size());
  return grab(QRect(QPoint(0, 0), real));
}

void HostWidget::PlayOpening(int effect) {
  if (effect != kEffectZoomFade) {
    show();
    return;
  }
  PlayEffect(true);
}

void HostWidget::PlayEffect(bool opening) {
  m_effectRunning = true;
  // Opening, the window is shown first, fully transparent, and the snapshot
  // taken while the window system maps it: that work falls within the
  // effect's first frame instead of before it.
  QPointer<EffectOverlay> overlay = new EffectOverlay(this, opening ? QPixmap() : Snapshot());
  overlay->SetFrame(opening ? kEffectSmallest : 1.0, opening ? 0.0 : 1.0);
  overlay->raise();
  overlay->show();
  QElapsedTimer clock;
  clock.start();
  if (opening) {
    show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (overlay != nullptr) {
      overlay->hide();
      const QPixmap snapshot = Snapshot();
      overlay->SetSnapshot(snapshot);
      overlay->show();
    }
  }
  // Frames keep to the clock: drawing one takes time from the pause after it,
  // not from the user.
  for (int frame = 1; frame <= kEffectFrames && overlay != nullptr; ++frame) {
    const double t = double(frame) / kEffectFrames;
    const double scale =
        opening ? kEffectSmallest + (1.0 - kEffectSmallest) * t : 1.0 - (1.0 - kEffectSmallest) * t;
    // Lets the window system map and expose the window; user input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const qint64 due = qint64(frame) * kEffectFrameMs;
    if (const qint64 wait = due - clock.elapsed(); wait > 0)
      QThread::msleep(static_cast<unsigned long>(wait));
    if (overlay == nullptr)
      break;
    overlay->SetFrame(scale, opening ? t : 1.0 - t);
    overlay->repaint();
  }
  if (opening)
    delete overlay;
  else if (overlay != nullptr)
    overlay->hide(); // after the last, fully faded frame
  m_effectRunning = false;
  if (m_closePending) {
    m_closePending = false;
    PostClose();
  }
}

} // namespace vexmoor::pack
