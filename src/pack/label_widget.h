#pragma once

#include <QLabel>

namespace vexmoor::pack {

/// The colours a label draws with on a palette.
struct LabelLook {
  QColor plate; ///< behind the text, opaque: the palette's window colour
  QColor text;  ///< black or white, whichever reads on the plate, with its alpha
  QColor glow;  ///< the halo's colour, its alpha as strong as keeps the text readable
};

/// The label's look on `palette`: the text (at `alpha`, or opaque where that
/// is too faint) and the glow (of the hue given, weakened as needed) keep at
/// least 4.5:1 between the text and the plate, and between the text and the
/// plate under the glow at its strongest.
LabelLook LabelLookFor(const QPalette &palette, const QColor &glow, int alpha);

/// What `colour` looks like drawn over the opaque `under` (alpha blended).
QColor Over(const QColor &colour, const QColor &under);

/// A one-line plain-text label that lets presses fall through to the window
/// (which drags): its text on a plate of its own, with a glow. A translucent
/// window shows the desktop through it, so the text does not rely on what
/// is behind.
class PackLabel final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackLabel)

public:
  PackLabel(const QString &text, QWidget *parent);
  /// `alpha` is the text's opacity, `glow` the halo's colour.
  void SetLook(int alpha, const QColor &glow);
  const LabelLook &look() const { return m_look; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void FollowPalette();
  int m_alpha = 255;
  QColor m_glow;
  LabelLook m_look;
};

} // namespace vexmoor::pack
