/*
 * Lets a host window be resized from its edges and corner grip, maximised and restored, and keeps
 * its controls in place as its size changes. BeginResize hands a press to the window system or,
 * failing that, records the starting geometry, from which ContinueResize works out each new one.
 * Either way the new size arrives at resizeEvent, and LayOutFrame then places the title buttons,
 * grip, anchored controls and overlays. Until SetResizable has run, ResizeEdgesAt finds no edges
 * and MaximizeOrRestore does nothing.
 */
#include "pack/window_frame.h"

#include "pack/host_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace vexmoor::pack {

namespace {

constexpr const char *kAnchorsProperty = "packAnchors";
constexpr const char *kDesignRectProperty = "packDesignRect";

// One axis of an anchored control: its start and length in a window that
// is `extra` pixels longer than the design's.
std::pair<int, int> Place(int start, int length, bool nearEdge, bool farEdge, int extra) {
  // With start 10, length 100 and extra 50, both edges give {10, 150}, the far edge alone {60,
  // 100}, the near edge alone {10, 100} and neither {35, 100}. A negative extra shrinks a
  // stretched control to zero length at the least.
  if (nearEdge && farEdge)
    return {start, std::max(0, length + extra)};
  if (farEdge)
    return {start + extra, length};
  if (nearEdge)
    return {start, length};
  return {start + extra / 2, length};
}

} // namespace

Qt::Edges EdgesAt(QPoint pos, QSize size) {
  Qt::Edges edges;
  // Without this test a negative coordinate would count as the left or top edge.
  if (!QRect(QPoint(0, 0), size).contains(pos))
    return edges;
  // Left is tested before right, and top before bottom, so opposite edges are never returned
  // together, even for a tiny window.
  if (pos.x() < kFrameEdge)
    edges |= Qt::LeftEdge;
  else if (pos.x() >= size.width() - kFrameEdge)
    edges |= Qt::RightEdge;
  if (pos.y() < kFrameEdge)
    edges |= Qt::TopEdge;
  else if (pos.y() >= size.height() - kFrameEdge)
    edges |= Qt::BottomEdge;
  return edges;
}

Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical)
    return (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
               ? Qt::SizeFDiagCursor
               : Qt::SizeBDiagCursor;
  if (horizontal)
    return Qt::SizeHorCursor;
  if (vertical)
    return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

// Moves only the dragged edges, so the opposite ones stay put when the minimum is reached. QRect's
// right() is left + width - 1, hence the ones: with left 100, width 200 and minimum 150, right is
// 299 and the left edge stops at 299 + 1 - 150 = 150.
QRect Resized(const QRect &start, Qt::Edges edges, QPoint delta, QSize minimum) {
  QRect rect = start;
  if (edges & Qt::LeftEdge)
    rect.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimum.width()));
  if (edges & Qt::RightEdge)
    rect.setRight(std::max(start.right() + delta.x(), start.left() + minimum.width() - 1));
  if (edges & Qt::TopEdge)
    rect.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
  if (edges & Qt::BottomEdge)
    rect.setBottom(std::max(start.bottom() + delta.y(), start.top() + minimum.height() - 1));
  return rect;
}

void SetAnchors(QWidget &control, Qt::Edges edges, QSize designSize) {
  // Kept on the control itself: it goes with the control, and a control
  // made again starts unanchored.
  control.setProperty(kAnchorsProperty, int(edges));
  // Recorded on the first call only; by a later call the control may already have been moved by a
  // layout, and that geometry is not the design's.
  if (!control.property(kDesignRectProperty).isValid())
    control.setProperty(kDesignRectProperty, control.geometry());
  if (QWidget *window = control.parentWidget())
    LayOutAnchored(*window, designSize);
}

void LayOutAnchored(QWidget &window, QSize designSize) {
  const int extraWidth = window.width() - designSize.width();
  const int extraHeight = window.height() - designSize.height();
  // Direct children only, because their geometry is relative to this window.
  for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    const QVariant anchors = child->property(kAnchorsProperty);
    // No property means the control is left alone, whereas a stored value of no edges is valid and
    // shifts it by half the extra size.
    if (!anchors.isValid())
      continue;
    const auto edges = Qt::Edges(anchors.toInt());
    const QRect design = child->property(kDesignRectProperty).toRect();
    const auto [x, width] =
        Place(design.x(), design.width(), edges & Qt::LeftEdge, edges & Qt::RightEdge, extraWidth);
    const auto [y, height] = Place(design.y(), design.height(), edges & Qt::TopEdge,
                                   edges & Qt::BottomEdge, extraHeight);
    child->setGeometry(x, y, width, height);
  }
}

// The host's own frame: resizing from its edges and the grip, maximising.

namespace {

// The grip at the bottom right: a press there resizes from that corner. Its
// dots have a light and a dark half, so they show on any background.
class SizeGrip final : public QWidget {
public:
  explicit SizeGrip(HostWidget *host) : QWidget(host), m_host(host) {
    setFixedSize(16, 16);
    setCursor(Qt::SizeFDiagCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // Row 0 draws one dot, row 1 two and row 2 three, making a triangle towards the corner.
    for (int row = 0; row < 3; ++row)
      for (int column = 2 - row; column < 3; ++column) {
        const QPoint at(3 + column * 4, 3 + row * 4);
        painter.fillRect(QRect(at + QPoint(1, 1), QSize(2, 2)), QColor(255, 255, 255, 200));
        painter.fillRect(QRect(at, QSize(2, 2)), QColor(60, 60, 60, 220));
      }
  }
  void mousePressEvent(QMouseEvent *event) override {
    // Global coordinates are used because the grip itself moves while the window is resized.
    if (event->button() == Qt::LeftButton)
      m_host->BeginResize(Qt::RightEdge | Qt::BottomEdge, event->globalPosition().toPoint());
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    m_host->ContinueResize(event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent *) override { m_host->EndResize(); }

private:
  HostWidget *m_host;
};

} // namespace

void HostWidget::leaveEvent(QEvent *event) {
  unsetCursor();
  QWidget::leaveEvent(event);
}

Qt::Edges HostWidget::ResizeEdgesAt(QPoint pos) const {
  if (!m_resizable || isMaximized() || isFullScreen())
    return {};
  return EdgesAt(pos, size());
}

void HostWidget::SetResizable(QSize minimum) {
  m_resizable = true;
  setMinimumSize(minimum);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The window manager maximises only a window that says it can be.
  const bool visible = isVisible();
  // Changing a window flag hides a visible window, so its visibility is read beforehand and it is
  // shown again below.
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // Delivers move events with no button held too.
  setMouseTracking(true);
  if (m_sizeGrip == nullptr) {
    auto *grip = new SizeGrip(this);
    grip->setObjectName(QStringLiteral("SizeGrip"));
    m_sizeGrip = grip;
  }
  if (visible)
    show();
  LayOutFrame();
}

void HostWidget::BeginResize(Qt::Edges edges, QPoint global) {
  // When the window system takes over, m_resizeEdges is not set here, so this press starts no
  // manual resize.
  if (windowHandle() != nullptr && windowHandle()->startSystemResize(edges))
    return;
  m_resizeEdges = edges;
  m_resizeStart = geometry();
  m_pressGlobal = global;
}

void HostWidget::ContinueResize(QPoint global) {
  // The offset is taken from the press, not from the previous move, so clamping at the minimum
  // size leaves no drift.
  if (m_resizeEdges)
    setGeometry(Resized(m_resizeStart, m_resizeEdges, global - m_pressGlobal, minimumSize()));
}

void HostWidget::MaximizeOrRestore() {
  if (m_destroyed || !m_resizable)
    return;
  // The message handler is asked first; the state changes only if SendMessage lets the host go on.
  if (SendMessage(kWmSysCommand, isMaximized() ? kScRestore : kScMaximize, 0))
    ToggleMaximized();
}

void HostWidget::ToggleMaximized() {
  if (isMaximized())
    showNormal();
  else
    showMaximized();
}

void HostWidget::LayOutFrame() {
  LayOutTitleButtons();
  if (m_sizeGrip != nullptr) {
    m_sizeGrip->move(width() - m_sizeGrip->width(), height() - m_sizeGrip->height());
    m_sizeGrip->setVisible(!isMaximized() && !isFullScreen());
    m_sizeGrip->raise();
  }
  // Starts from the design size each time, so repeated resizes don't accumulate rounding.
  LayOutAnchored(*this, m_designSize);
  for (auto *overlay : findChildren<EffectOverlay *>(Qt::FindDirectChildrenOnly))
    overlay->setGeometry(rect());
}

void HostWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayOutFrame();
}

} // namespace vexmoor::pack
