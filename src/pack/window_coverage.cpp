#include "pack/window_coverage.h"

#include "pack/host_widget.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace vexmoor::pack {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Take(T *reply) { return Reply<T>(reply, &std::free); }

xcb_connection_t *Connection() {
  auto *x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether the windows stacked above `window` hide all of it. A translucent
// window gets no visibility events from X11 (the server redirects windows of
// another depth than their parent, and then calls them unobscured), so the
// stacking order is read instead.
bool IsCovered(xcb_connection_t *c, xcb_window_t window) {
  // The top-level ancestor: the window itself, or a window manager's frame.
  xcb_window_t top = window, root = 0;
  for (;;) {
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
    if (!tree)
      return false;
    root = tree->root;
    if (tree->parent == root || tree->parent == 0)
      break;
    top = tree->parent;
  }
  auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  auto origin = Take(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
  if (!geometry || !origin)
    return false;
  QRegion visible(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree)
    return false;
  const xcb_window_t *children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  bool above = false; // children come bottom first
  for (int i = 0; i < count && !visible.isEmpty(); ++i) {
    if (!above) {
      above = children[i] == top;
      continue;
    }
    auto attributes = Take(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    auto other = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
    if (other)
      visible -= QRect(other->x, other->y, other->width + 2 * other->border_width,
                       other->height + 2 * other->border_width);
  }
  return above && visible.isEmpty();
}

// Watches the top-level windows' comings, goings and moves (the root's
// substructure) and tells each host whether it is still to be seen.
class CoverageFilter final : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    switch (static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
      Schedule();
      break;
    default:
      break;
    }
    return false;
  }

  // Once for a burst of events, after Qt has handled them.
  void Schedule() {
    if (m_scheduled)
      return;
    m_scheduled = true;
    QTimer::singleShot(0, qGuiApp, [this] {
      m_scheduled = false;
      Update();
    });
  }

  void Update() {
    xcb_connection_t *c = Connection();
    if (c == nullptr)
      return;
    for (auto it = hosts.begin(); it != hosts.end();) {
      if (it->second == nullptr) {
        it = hosts.erase(it);
        continue;
      }
      it->second->SetCovered(IsCovered(c, it->first));
      ++it;
    }
  }

  std::map<xcb_window_t, QPointer<HostWidget>> hosts;

private:
  bool m_scheduled = false;
};

// Adds events to those Qt already selected on a window, without replacing them.
void SelectMore(xcb_connection_t *c, xcb_window_t window, uint32_t events) {
  auto attributes =
      Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes)
    return;
  const uint32_t mask = attributes->your_event_mask | events;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

void WatchCoverage(HostWidget &host) {
  xcb_connection_t *c = Connection();
  if (c == nullptr)
    return;
  static CoverageFilter *filter = [c] {
    auto *created = new CoverageFilter; // lives as long as the application
    qGuiApp->installNativeEventFilter(created);
    SelectMore(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    return created;
  }();
  filter->hosts[static_cast<xcb_window_t>(host.winId())] = &host;
  xcb_flush(c);
  filter->Schedule();
}

} // namespace vexmoor::pack
