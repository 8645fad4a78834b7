#include "pack/label_widget.h"

#include <QGraphicsDropShadowEffect>

#include <algorithm>

namespace vexmoor::pack {

PackLabel::PackLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
  // Presses fall through to the window, which drags.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PackLabel::SetLook(int shade, int alpha, const QColor &glow) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(shade, shade, shade, std::clamp(alpha, 0, 255)));
  setPalette(pal);
  auto *effect = new QGraphicsDropShadowEffect(this);
  effect->setOffset(0, 0);
  effect->setBlurRadius(12);
  effect->setColor(glow);
  setGraphicsEffect(effect);
}

} // namespace vexmoor::pack
