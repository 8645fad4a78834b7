#include "pack/window_coverage.h"

#include "pack/host_widget.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>

namespace vexmoor::pack {

namespace {

// Qt asks X11 for exposure but not for visibility changes; this filter sees
// the VisibilityNotify events that the extra event-mask bit brings.
class CoverageFilter final : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY)
      return false;
    const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
    const auto it = hosts.find(visibility->window);
    if (it != hosts.end() && it->second != nullptr)
      it->second->SetCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    return false;
  }

  std::map<xcb_window_t, QPointer<HostWidget>> hosts;
};

} // namespace

void WatchCoverage(HostWidget &host) {
  auto *x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr)
    return;
  static CoverageFilter *filter = [] {
    auto *created = new CoverageFilter; // lives as long as the application
    qGuiApp->installNativeEventFilter(created);
    return created;
  }();
  const auto window = static_cast<xcb_window_t>(host.winId());
  // Adds to the events Qt already selected, without replacing them.
  xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr);
  if (attributes == nullptr)
    return;
  const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  std::free(attributes);
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
  filter->hosts[window] = &host;
}

} // namespace vexmoor::pack
