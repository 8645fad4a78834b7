/*
 * Keeps images as pixmaps on the X server and copies them to a window over the connection Qt
 * already holds. Ready ties the object to one window and decides whether it can be used; until it
 * has succeeded, Draw does nothing. Draw uploads an image the first time its index comes up and
 * afterwards only copies it.
 */
#include "pack/x11_frames.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vexmoor::pack {

namespace {

xcb_connection_t *Connection() {
  auto *x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

X11Frames::~X11Frames() {
  // The connection goes with the application; the server frees the rest.
  if (Connection() == m_connection)
    Clear();
  if (m_gc != 0 && Connection() == m_connection && m_connection != nullptr)
    xcb_free_gc(static_cast<xcb_connection_t *>(m_connection), m_gc);
}

bool X11Frames::Ready(QWindow *window) {
  xcb_connection_t *connection = Connection();
  if (connection == nullptr || window == nullptr || window->devicePixelRatio() != 1.0)
    return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Refusals are remembered too, so asking again for the same window costs no round trip to the
  // server.
  if (connection == m_connection && id == m_window)
    return m_usable;
  // Clear frees through the old m_connection, so it has to run before the new one is stored.
  Clear();
  if (m_gc != 0 && m_connection == connection)
    xcb_free_gc(connection, m_gc);
  m_gc = 0;
  m_connection = connection;
  m_window = id;
  m_usable = false;
  // Pixels go to the server as they are in memory: a 32-bit window with the
  // server's byte order equal to ours.
  const bool sameOrder =
      (xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
      (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
  xcb_get_geometry_reply_t *geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
  if (geometry == nullptr)
    return false;
  const bool deep = geometry->depth == 32;
  std::free(geometry);
  if (!sameOrder || !deep)
    return false;
  m_gc = xcb_generate_id(connection);
  // Otherwise the server would answer every copy with an exposure event.
  const uint32_t noExposures = 0;
  xcb_create_gc(connection, m_gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  m_usable = true;
  return true;
}

void X11Frames::Draw(std::size_t index, const QImage &image, QPoint at) {
  if (!m_usable)
    return;
  auto *connection = static_cast<xcb_connection_t *>(m_connection);
  // A first index of 3 makes four entries; the 0 in entries 0 to 2 means not uploaded.
  if (index >= m_pixmaps.size())
    m_pixmaps.resize(index + 1, 0);
  const auto width = static_cast<uint16_t>(image.width());
  const auto height = static_cast<uint16_t>(image.height());
  // Only the index is checked: new pixels under a used index need Clear first.
  if (m_pixmaps[index] == 0) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 32, pixmap, m_window, width, height);
    // Rows of 32-bit pixels have no padding: 100 x 50 is 20000 bytes.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, width, height, 0, 0, 0, 32,
                  static_cast<uint32_t>(pixels.sizeInBytes()), pixels.constBits());
    m_pixmaps[index] = pixmap;
  }
  xcb_copy_area(connection, m_pixmaps[index], m_window, m_gc, 0, 0, static_cast<int16_t>(at.x()),
                static_cast<int16_t>(at.y()), width, height);
  // xcb buffers requests, so an unflushed frame could appear late.
  xcb_flush(connection);
}

void X11Frames::Clear() {
  if (m_connection != nullptr) {
    for (const uint32_t pixmap : m_pixmaps)
      if (pixmap != 0)
        xcb_free_pixmap(static_cast<xcb_connection_t *>(m_connection), pixmap);
  }
  // The window and context stay, so Draw can upload again without another Ready.
  m_pixmaps.clear();
}

} // namespace vexmoor::pack
