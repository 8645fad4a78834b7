#pragma once

// Colours that stay readable on the palette they are drawn with, light or dark.

#include "platform/settings.h"

#include <QColor>
#include <QPalette>

namespace vexmoor::pack {

/// The contrast ratio of two colours as WCAG 2 defines it: 1 (none) to 21
/// (black on white). Alpha is ignored.
double ContrastRatio(const QColor &a, const QColor &b);

/// Whether the palette's base (the background of text views) is dark.
bool IsDark(const QPalette &palette);

/// `colour` made lighter or darker, keeping its hue, until it has at least
/// `ratio` against `background` (black or white when nothing else has).
QColor Readable(const QColor &colour, const QColor &background, double ratio = 4.5);

/// A green for a rise and a red for a drop, with at least 4.5:1 against the
/// palette's base colour (its text views' background).
QColor RiseColour(const QPalette &palette);
QColor DropColour(const QPalette &palette);

/// A dark desktop's palette (Fusion's dark colours), to see the program on one.
QPalette DarkPalette();

/// Gives the application a look: the desktop's own (the style and palette
/// it had before the first call), Fusion with its light colours, or Fusion
/// with DarkPalette. Nothing without an application.
void ApplyPalette(PaletteSetting look);

} // namespace vexmoor::pack
