/*
 * Lets a host window receive the window manager's close request while a modal box blocks it.
 * PassCloseRequestsThroughBoxes() installs one native event filter on the application, and the
 * filter hands a matching request to HostWidget::PostClose(). Other events go on to Qt untouched.
 * The application object must exist and run on X11, otherwise nothing is installed.
 */
#include "pack/close_request.h"

#include "pack/host_widget.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vexmoor::pack {

namespace {

xcb_atom_t InternAtom(xcb_connection_t *connection, const char *name) {
  // The 0 asks the server to create the atom if it does not exist yet. Waiting for the reply is a
  // round trip, so the filter looks its atoms up once and keeps them. The caller has to free the
  // reply.
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  if (reply == nullptr)
    return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

class CloseRequestFilter final : public QAbstractNativeEventFilter {
public:
  CloseRequestFilter(xcb_atom_t protocols, xcb_atom_t deleteWindow)
      : m_protocols(protocols), m_deleteWindow(deleteWindow) {}

  bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
    if (type != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, as close requests are, and is masked off
    // before the comparison.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
      return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32 || client->type != m_protocols ||
        client->data.data32[0] != m_deleteWindow)
      return false;
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr)
      return false; // not blocked: Qt delivers it as a close event
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      auto *host = qobject_cast<HostWidget *>(widget);
      // Unlike winId(), internalWinId() does not create a native window for a widget that has
      // none. The modal widget itself is left out, since Qt delivers its request normally.
      if (host != nullptr && host != modal && host->internalWinId() == client->window) {
        host->PostClose();
        return true;
      }
    }
    return false;
  }

private:
  xcb_atom_t m_protocols;
  xcb_atom_t m_deleteWindow;
};

} // namespace

void PassCloseRequestsThroughBoxes() {
  static bool installed = false;
  if (installed)
    return;
  auto *x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr)
    return;
  // Set only once a connection is found, so a call made too early does not prevent a later one
  // from installing the filter.
  installed = true;
  xcb_connection_t *connection = x11->connection();
  // Lives as long as the application, which owns no native filters itself.
  static CloseRequestFilter filter(InternAtom(connection, "WM_PROTOCOLS"),
                                   InternAtom(connection, "WM_DELETE_WINDOW"));
  qGuiApp->installNativeEventFilter(&filter);
}

} // namespace vexmoor::pack
