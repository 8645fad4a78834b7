#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <vector>

class QWindow;

namespace vexmoor::pack {

/// Still images kept on the X server, each copied onto a window by one small
/// request: an animation's frame then costs neither a repaint nor an upload.
/// Works only for a 32-bit X11 window whose pixel layout matches QImage's
/// premultiplied ARGB; Ready() is false everywhere else.
class X11Frames {
public:
  X11Frames() = default;
  ~X11Frames();
  X11Frames(const X11Frames &) = delete;
  X11Frames &operator=(const X11Frames &) = delete;

  /// Targets this window (dropping images kept for another); false when the
  /// window cannot take them.
  bool Ready(QWindow *window);
  /// Draws image `index` at `at` (window pixels), uploading `image` first if
  /// it is not on the server yet.
  void Draw(std::size_t index, const QImage &image, QPoint at);
  /// Forgets every image (they are redrawn with a new backdrop).
  void Clear();

private:
  void *m_connection = nullptr; // xcb_connection_t
  std::uint32_t m_window = 0;
  std::uint32_t m_gc = 0;
  bool m_usable = false;
  std::vector<std::uint32_t> m_pixmaps;
};

} // namespace vexmoor::pack
