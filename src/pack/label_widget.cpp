#include "pack/label_widget.h"

#include "pack/palette_colours.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexmoor::pack {

namespace {

constexpr double kReadable = 4.5;

} // namespace

QColor Over(const QColor &colour, const QColor &under) {
  const double a = colour.alphaF();
  auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
  return QColor(mix(colour.red(), under.red()), mix(colour.green(), under.green()),
                mix(colour.blue(), under.blue()));
}

namespace {

// The strongest glow (its alpha) that keeps `text` readable on `plate` under it.
int StrongestGlow(const QColor &text, const QColor &plate, QColor glow) {
  for (int alpha = 255; alpha > 0; alpha -= 5) {
    glow.setAlpha(alpha);
    const QColor surround = Over(glow, plate);
    if (ContrastRatio(Over(text, surround), surround) >= kReadable)
      return alpha;
  }
  return 0;
}

} // namespace

LabelLook LabelLookFor(const QPalette &palette, const QColor &glow, int alpha) {
  // A glow this strong still shows; below it the text goes opaque for more.
  constexpr int kVisibleGlow = 64;
  LabelLook look;
  look.plate = palette.color(QPalette::Active, QPalette::Window);
  look.plate.setAlpha(255);
  const QColor black(0, 0, 0), white(255, 255, 255);
  const QColor ink =
      ContrastRatio(black, look.plate) >= ContrastRatio(white, look.plate) ? black : white;
  look.glow = glow;
  int best = -1;
  for (const int textAlpha : {std::clamp(alpha, 0, 255), 255}) {
    QColor text = ink;
    text.setAlpha(textAlpha);
    if (ContrastRatio(Over(text, look.plate), look.plate) < kReadable)
      continue;
    const int glowAlpha = StrongestGlow(text, look.plate, glow);
    if (glowAlpha > best) {
      best = glowAlpha;
      look.text = text;
      look.glow.setAlpha(glowAlpha);
    }
    if (glowAlpha >= kVisibleGlow)
      break;
  }
  if (best < 0) { // no alpha reads: opaque, without a glow
    look.text = ink;
    look.glow.setAlpha(0);
  }
  return look;
}

PackLabel::PackLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
  setIndent(4);
  // Presses fall through to the window, which drags.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  FollowPalette();
}

void PackLabel::SetLook(int alpha, const QColor &glow) {
  m_alpha = alpha;
  m_glow = glow;
  FollowPalette();
}

void PackLabel::FollowPalette() {
  m_look = LabelLookFor(palette(), m_glow.isValid() ? m_glow : QColor(Qt::transparent), m_alpha);
  QPalette pal = palette();
  if (pal.color(QPalette::WindowText) != m_look.text) {
    pal.setColor(QPalette::WindowText, m_look.text);
    setPalette(pal); // comes back as a palette change, then stays as it is
  }
  update();
}

void PackLabel::changeEvent(QEvent *event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    FollowPalette();
}

void PackLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_look.plate);
  const QRectF plate = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
  painter.drawRoundedRect(plate, 8, 8);
  const QRect area = contentsRect().adjusted(indent(), 0, 0, 0);
  if (m_look.glow.alpha() > 0) {
    // The halo: the text in the glow's colour, blurred by drawing it small
    // and stretching it back, drawn twice for strength.
    const qreal ratio = devicePixelRatioF();
    QImage halo(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    halo.setDevicePixelRatio(ratio);
    halo.fill(Qt::transparent);
    {
      QPainter ink(&halo);
      ink.setFont(font());
      ink.setPen(QPen(m_look.glow, 3));
      ink.drawText(area, int(alignment()), text());
    }
    const QImage soft =
        halo.scaled(halo.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .scaled(halo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setClipRect(plate);
    painter.drawImage(rect(), soft);
    painter.drawImage(rect(), soft);
    painter.restore();
  }
  painter.setFont(font());
  painter.setPen(m_look.text);
  painter.drawText(area, int(alignment()), text());
}

} // namespace vexmoor::pack
