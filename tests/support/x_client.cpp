/*
 * Plays the window manager's side towards other programs' windows over a single xcb connection.
 * The constructor selects events on the root window, which Ping needs to see its answers. Ping and
 * WaitForWindowManager read the same event queue and discard whatever they are not looking for, so
 * neither can pick up an event that the other has consumed. Without a connection the public
 * methods do nothing or return false.
 */
#include "support/x_client.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace vexmoor::testing {

XClient::XClient(const std::string &display) {
  xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    // xcb_connect returns an object even when it fails, and that too must be released with
    // xcb_disconnect.
    xcb_disconnect(connection);
    return;
  }
  m_connection = connection;
  m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // A client's answer to a ping goes to the root window: EWMH names the
  // substructure masks, Qt sends it with the structure mask.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
}

XClient::~XClient() {
  if (m_connection != nullptr)
    xcb_disconnect(m_connection);
}

// Waits for the server's answer and returns 0 if none comes. Callers check m_connection first. The
// reply is allocated by xcb and freed here.
std::uint32_t XClient::Atom(const char *name) {
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
      m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
      nullptr);
  if (reply == nullptr)
    return 0;
  const std::uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

void XClient::SendDeleteWindow(std::uint32_t window) {
  if (m_connection == nullptr)
    return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char *>(&event));
  xcb_flush(m_connection);
}

bool XClient::WaitForWindowManager(int timeoutMs) {
  if (m_connection == nullptr)
    return false;
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool framed = false;
  while (!framed && std::chrono::steady_clock::now() < deadline) {
    const xcb_window_t probe = xcb_generate_id(m_connection);
    // The probe needs this mask for its own ReparentNotify to arrive.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(m_connection, probe);
    xcb_flush(m_connection);
    // Each probe gets half a second, cut to the time left: with timeoutMs 1200 they start at about
    // 0, 500 and 1000 ms, and the last has only 200 ms.
    const auto retry =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    while (!framed && std::chrono::steady_clock::now() < retry) {
      pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
      // Waits at most 20 ms, so the time limits are checked even when no event comes.
      poll(&fd, 1, 20);
      while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
          const auto *reparent = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
          framed = framed || (reparent->window == probe && reparent->parent != m_root);
        }
        std::free(event);
      }
    }
    // Runs after success as well, so no probe is left on the screen for the test to find.
    xcb_destroy_window(m_connection, probe);
    xcb_flush(m_connection);
  }
  return framed;
}

bool XClient::Ping(std::uint32_t window, int timeoutMs) {
  if (m_connection == nullptr)
    return false;
  const std::uint32_t protocols = Atom("WM_PROTOCOLS");
  const std::uint32_t ping = Atom("_NET_WM_PING");
  // A new stamp for each ping, 1001 for the first, keeps a late answer to an earlier ping from
  // counting for this one.
  const std::uint32_t stamp = ++m_timestamp;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = protocols;
  event.data.data32[0] = ping;
  event.data.data32[1] = stamp;
  event.data.data32[2] = window;
  xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char *>(&event));
  xcb_flush(m_connection);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t *received = xcb_poll_for_event(m_connection)) {
      bool answered = false;
      if ((received->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(received);
        // The answer is the same message with its window changed to the root, so type, protocol,
        // stamp and window must all match.
        answered = reply->type == protocols && reply->data.data32[0] == ping &&
                   reply->data.data32[1] == stamp && reply->window == m_root;
      }
      std::free(received);
      if (answered)
        return true;
    }
    pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    ::poll(&fd, 1, 20);
  }
  return false;
}

// Parsing stops at the first character that is not a digit, so a trailing newline does no harm;
// empty text gives 0.
std::uint32_t WindowId(const std::string &xdotoolId) {
  return std::uint32_t(std::strtoul(xdotoolId.c_str(), nullptr, 10));
}

} // namespace vexmoor::testing
