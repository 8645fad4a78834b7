#include "pack/button_widget.h"

#include "pack/palette_colours.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vexmoor::pack {

PackButton::PackButton(QWidget *parent, Glyph glyph) : QPushButton(parent), m_glyph(glyph) {
  if (glyph != Glyph::None)
    setFlat(true);
}

bool PackButton::event(QEvent *event) {
  // The button's shortcut clicks it as Space does (Qt's own would click it
  // without telling the host).
  if (event->type() == QEvent::Shortcut) {
    if (isEnabled() && isVisible()) {
      setFocus(Qt::ShortcutFocusReason);
      KeyClick();
    }
    return true;
  }
  return QPushButton::event(event);
}

void PackButton::focusInEvent(QFocusEvent *event) {
  m_mouseFocus = event->reason() == Qt::MouseFocusReason;
  QPushButton::focusInEvent(event);
}

void PackButton::paintEvent(QPaintEvent *event) {
  if (m_glyph == Glyph::None) {
    QPushButton::paintEvent(event);
    if (hasFocus() && !m_mouseFocus) {
      // A focus frame that shows: two pixels of the highlight, readable on
      // the button's face (the style's own is a faint dotted line).
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const QColor face = palette().color(QPalette::Active, QPalette::Button);
      const QColor frame =
          Readable(palette().color(QPalette::Active, QPalette::Highlight), face, 3.0);
      painter.setPen(QPen(frame, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 3, 3);
    }
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown())
    painter.fillRect(rect(), m_glyph == Glyph::Close ? QColor(200, 40, 40, 220)
                                                     : QColor(255, 255, 255, 90));
  else if (underMouse())
    painter.fillRect(rect(), m_glyph == Glyph::Close ? QColor(232, 17, 35, 200)
                                                     : QColor(255, 255, 255, 60));
  painter.setPen(QPen(QColor(255, 255, 255, 250), 1.5));
  const QPointF c = QRectF(rect()).center();
  if (m_glyph == Glyph::Close) {
    painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
  } else if (m_glyph == Glyph::Maximize) {
    // One frame for a normal window, two stacked for a maximised one (restore).
    if (window()->isMaximized()) {
      painter.drawRect(QRectF(c + QPointF(-5, -2.5), QSizeF(7.5, 7.5)));
      painter.drawPolyline(
          QPolygonF({c + QPointF(-2.5, -2.5), c + QPointF(-2.5, -5), c + QPointF(5, -5),
                     c + QPointF(5, 2.5), c + QPointF(2.5, 2.5)}));
    } else {
      painter.drawRect(QRectF(c + QPointF(-5, -5), QSizeF(10, 10)));
    }
  } else {
    painter.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
  }
}

void PackButton::KeyClick() {
  QPointer<PackButton> self = this;
  click();
  if (self != nullptr)
    router.KeyClick(this);
}

void PackButton::keyPressEvent(QKeyEvent *event) {
  // A held key repeats; one press is one click.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (!event->isAutoRepeat())
      KeyClick();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void PackButton::keyReleaseEvent(QKeyEvent *event) {
  // Qt clicks on the release of Space; the handler hears of it after Qt's click,
  // as after a mouse click.
  const bool click = event->key() == Qt::Key_Space && !event->isAutoRepeat() && isDown();
  QPointer<PackButton> self = this;
  QPushButton::keyReleaseEvent(event);
  if (click && self != nullptr)
    router.KeyClick(this);
}

void PackButton::mousePressEvent(QMouseEvent *event) {
  if (router.Press(this, event))
    QPushButton::mousePressEvent(event);
}

void PackButton::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { QPushButton::mouseReleaseEvent(event); });
}

void PackButton::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(this, event))
    QPushButton::mousePressEvent(event);
}

} // namespace vexmoor::pack
