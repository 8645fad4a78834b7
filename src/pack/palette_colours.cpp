/*
 * Adjusts colours until they stand out from a background, and switches the application between the
 * desktop's look and Fusion. Both the dark test and the search for a readable shade rest on
 * relative luminance. The rise and drop colours pass through that search against the palette's
 * base, so they follow whichever palette is given.
 */
#include "pack/palette_colours.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vexmoor::pack {

namespace {

// Linearises the sRGB channels before weighting them; the weights add up to 1, so black gives 0
// and white 1.
double Luminance(const QColor &colour) {
  auto channel = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
         0.0722 * channel(rgb.blueF());
}

// `colour` at HSL lightness `lightness` (0-1), its hue and saturation kept.
QColor WithLightness(const QColor &colour, double lightness) {
  const QColor hsl = colour.toHsl();
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness)).toRgb();
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QPalette &palette) { return Luminance(palette.color(QPalette::Base)) < 0.18; }

// Keeps a colour that already passes; otherwise steps the HSL lightness by 0.01 and returns the
// first shade that passes, so the change stays small. The second direction restarts from the
// original lightness.
QColor Readable(const QColor &colour, const QColor &background, double ratio) {
  if (ContrastRatio(colour, background) >= ratio)
    return colour.toRgb();
  const double start = colour.toHsl().lightnessF();
  // Away from the background first: lighter on a dark one, darker on a light one.
  const bool lighterFirst = Luminance(background) < 0.18;
  for (const bool lighter : {lighterFirst, !lighterFirst}) {
    for (double l = start; l >= 0.0 && l <= 1.0; l += lighter ? 0.01 : -0.01) {
      const QColor candidate = WithLightness(colour, l);
      if (ContrastRatio(candidate, background) >= ratio)
        return candidate;
    }
  }
  // The ratios of black and white multiply to 21, so the better one has at least about 4.58:1. A
  // larger requested ratio may remain unmet.
  return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
             ? QColor(Qt::black)
             : QColor(Qt::white);
}

// On white this green has about 5.1:1 and stays as it is; on DarkPalette's base it has about
// 3.25:1 and is lightened.
QColor RiseColour(const QPalette &palette) {
  return Readable(QColor(0x2e, 0x7d, 0x32), palette.color(QPalette::Active, QPalette::Base));
}

QColor DropColour(const QPalette &palette) {
  return Readable(QColor(0xc6, 0x28, 0x28), palette.color(QPalette::Active, QPalette::Base));
}

QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, QColor(235, 235, 235));
  p.setColor(QPalette::Base, QColor(30, 30, 30));
  p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
  p.setColor(QPalette::Text, QColor(235, 235, 235));
  p.setColor(QPalette::Button, QColor(53, 53, 53));
  p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
  p.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
  return p;
}

void ApplyPalette(PaletteSetting look) {
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  if (app == nullptr)
    return;
  // The desktop's look as the program found it, to go back to.
  static std::optional<std::pair<QString, QPalette>> desktop;
  // Taken on the first call, whatever look it asks for, and before the style changes below;
  // afterwards it would record Fusion.
  if (!desktop)
    desktop.emplace(QApplication::style()->name(), QApplication::palette());
  if (look == PaletteSetting::kSystem) {
    if (QApplication::style()->name() != desktop->first)
      QApplication::setStyle(QStyleFactory::create(desktop->first));
    QApplication::setPalette(desktop->second);
    return;
  }
  // The style comes first, because the light look asks the current style for its standard palette.
  if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(
      look == PaletteSetting::kDark ? DarkPalette() : QApplication::style()->standardPalette());
}

} // namespace vexmoor::pack
