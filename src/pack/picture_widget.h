#pragma once

#include "pack/widget_support.h"
#include "pack/x11_frames.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace vexmoor::pack {

/// An animated image stretched to the widget, looping as the file says.
/// Over a host window it draws opaquely (its part of the host's backdrop under
/// each frame), so a new frame repaints its own rectangle and nothing behind
/// it. It is paused while the host cannot be seen.
class PackPicture final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackPicture)

public:
  explicit PackPicture(QWidget *parent);
  MouseRouter router;

  /// Reads every frame of the image (a file or Qt resource path) and starts
  /// playing; false, drawing nothing, when it cannot be read.
  bool Load(const QString &path);

  int frameCount() const { return int(m_frames.size()); }
  std::vector<int> frameDelays() const;         ///< in ms, as the file gives them
  int loopCount() const { return m_loopCount; } ///< -1: for ever
  int currentFrame() const;                     ///< 0-based frame of the file
  /// Animating now: more than one distinct frame, on screen, loops left.
  bool isPlaying() const { return m_timer.isActive(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  struct Frame {
    QImage image;
    int delayMs = 0;
  };
  // Consecutive identical frames, shown as one for their summed delays.
  struct Step {
    int frame = 0;
    int durationMs = 0;
    QImage drawn; // backdrop and frame, stretched; made on first paint
  };

  void BuildSteps();
  void UpdatePlayback();
  void Advance();
  void DrawFrameNow();
  const QImage &Drawn(Step &step);

  HostWidget *m_host = nullptr;
  std::vector<Frame> m_frames;
  std::vector<Step> m_steps;
  int m_loopCount = 0;
  int m_loopsDone = 0;
  std::size_t m_step = 0;
  int m_drawnBackdropVersion = -1;
  QTimer m_timer;
  X11Frames m_serverFrames;
};

} // namespace vexmoor::pack
