#pragma once

#include <QLabel>

namespace vexmoor::pack {

/// A one-line plain-text label that lets presses fall through to the window
/// (which drags), its text shaded against the background and given a glow.
class PackLabel final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackLabel)

public:
  PackLabel(const QString &text, QWidget *parent);
  /// `shade` is the text's grey level, `alpha` its opacity; `glow` the halo's colour.
  void SetLook(int shade, int alpha, const QColor &glow);
};

} // namespace vexmoor::pack
