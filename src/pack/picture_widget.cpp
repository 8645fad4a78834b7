#include "pack/picture_widget.h"

#include "pack/host_widget.h"
#include "pack/warm_up.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vexmoor::pack {

PackPicture::PackPicture(QWidget *parent)
    : QWidget(parent), m_host(qobject_cast<HostWidget *>(parent)) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &PackPicture::Advance);
  if (m_host != nullptr) {
    // It covers its rectangle with the host's own pixels: Qt then repaints
    // nothing behind it when a frame changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_host, &HostWidget::onScreenChanged, this, &PackPicture::UpdatePlayback);
  }
}

bool PackPicture::Load(const QString &path) {
  m_timer.stop();
  m_frames.clear();
  const DecodedImage decoded = TakeImage(path);
  for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
    // A zero delay means "as fast as possible"; browsers and Qt's movie
    // player treat it as a short pause rather than a busy loop.
    const int delay = decoded.delaysMs[i];
    m_frames.push_back({decoded.frames[i].convertToFormat(QImage::Format_ARGB32_Premultiplied),
                        delay > 0 ? delay : 100});
  }
  m_loopCount = decoded.loopCount;
  m_loopsDone = 0;
  m_step = 0;
  BuildSteps();
  update();
  UpdatePlayback();
  return !m_frames.empty();
}

void PackPicture::BuildSteps() {
  m_steps.clear();
  for (int i = 0; i < frameCount(); ++i) {
    const Frame &frame = m_frames[std::size_t(i)];
    // Consecutive identical frames are one step: no wake-up for no change.
    if (!m_steps.empty() && m_frames[std::size_t(m_steps.back().frame)].image == frame.image)
      m_steps.back().durationMs += frame.delayMs;
    else
      m_steps.push_back({i, frame.delayMs, {}});
  }
}

std::vector<int> PackPicture::frameDelays() const {
  std::vector<int> delays;
  for (const Frame &frame : m_frames)
    delays.push_back(frame.delayMs);
  return delays;
}

int PackPicture::currentFrame() const { return m_steps.empty() ? -1 : m_steps[m_step].frame; }

void PackPicture::UpdatePlayback() {
  const bool loopsLeft = m_loopCount < 0 || m_loopsDone <= m_loopCount;
  const bool run = m_steps.size() > 1 && loopsLeft && (m_host == nullptr || m_host->isOnScreen());
  if (!run)
    m_timer.stop();
  else if (!m_timer.isActive())
    m_timer.start(m_steps[m_step].durationMs);
}

void PackPicture::Advance() {
  if (++m_step == m_steps.size()) {
    m_step = 0;
    ++m_loopsDone;
    // A finite animation ends on its last frame.
    if (m_loopCount >= 0 && m_loopsDone > m_loopCount) {
      m_step = m_steps.size() - 1;
      return;
    }
  }
  DrawFrameNow();
  UpdatePlayback();
}

void PackPicture::DrawFrameNow() {
  // Nothing but the frame changes, and it covers its rectangle: on X11 it is
  // copied from the server's own copy of the frame; elsewhere it goes straight
  // into the window's backing store and out, without a pass of Qt's repaint
  // machinery. Anything over it takes the normal path.
  QBackingStore *store = backingStore();
  QWindow *target = window()->windowHandle();
  bool covered = m_host == nullptr || store == nullptr || target == nullptr;
  for (QObject *sibling : parentWidget()->children()) {
    if (covered || sibling == this)
      continue;
    auto *widget = qobject_cast<QWidget *>(sibling);
    covered =
        widget != nullptr && widget->isVisible() &&
        parentWidget()->children().indexOf(widget) > parentWidget()->children().indexOf(this) &&
        widget->geometry().intersects(geometry());
  }
  if (covered) {
    repaint();
    return;
  }
  const QRect area(mapTo(window(), QPoint(0, 0)), size());
  if (m_serverFrames.Ready(target)) {
    m_serverFrames.Draw(m_step, Drawn(m_steps[m_step]), area.topLeft());
    return;
  }
  store->beginPaint(area);
  {
    QPainter painter(store->paintDevice());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), Drawn(m_steps[m_step]));
  }
  store->endPaint();
  store->flush(area, target);
}

const QImage &PackPicture::Drawn(Step &step) {
  const QImage *backdrop = m_host != nullptr ? &m_host->Backdrop() : nullptr;
  const int version = m_host != nullptr ? m_host->backdropVersion() : 0;
  if (version != m_drawnBackdropVersion) {
    for (Step &each : m_steps)
      each.drawn = QImage();
    m_serverFrames.Clear();
    m_drawnBackdropVersion = version;
  }
  if (step.drawn.isNull()) {
    const qreal ratio = backdrop != nullptr ? backdrop->devicePixelRatio() : devicePixelRatioF();
    if (backdrop != nullptr) {
      step.drawn = backdrop->copy(QRect(geometry().topLeft() * ratio, size() * ratio));
    } else {
      step.drawn = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
      step.drawn.fill(Qt::transparent);
    }
    step.drawn.setDevicePixelRatio(ratio);
    QPainter painter(&step.drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_frames[std::size_t(step.frame)].image);
  }
  return step.drawn;
}

void PackPicture::paintEvent(QPaintEvent *) {
  if (m_steps.empty())
    return;
  QPainter painter(this);
  if (m_host != nullptr)
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), Drawn(m_steps[m_step]));
}

void PackPicture::resizeEvent(QResizeEvent *event) {
  m_drawnBackdropVersion = -1;
  QWidget::resizeEvent(event);
}

void PackPicture::mousePressEvent(QMouseEvent *event) {
  if (router.Press(this, event))
    event->accept();
}

void PackPicture::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { event->accept(); });
}

void PackPicture::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(this, event))
    event->accept();
}

} // namespace vexmoor::pack
