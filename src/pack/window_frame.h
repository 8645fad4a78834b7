#pragma once

// What a frameless window needs to be resized from its own edges, and the
// anchoring that keeps its controls in place as it grows.

#include <QCursor>
#include <QRect>
#include <QSize>

class QWidget;

namespace vexmoor::pack {

/// How close to an edge (pixels) a press resizes instead of dragging.
inline constexpr int kFrameEdge = 6;

/// The edges of a window of `size` within kFrameEdge of `pos`; none inside.
Qt::Edges EdgesAt(QPoint pos, QSize size);

/// The pointer shape over those edges; the arrow for none.
Qt::CursorShape CursorFor(Qt::Edges edges);

/// `start` with its `edges` moved by `delta`, never smaller than `minimum`
/// (the opposite edges stay put).
QRect Resized(const QRect &start, Qt::Edges edges, QPoint delta, QSize minimum);

/// Keeps `control` at its distance from the `edges` of its window as the
/// window resizes: both left and right (top and bottom) stretch it, one moves
/// it with that edge, none keeps it centred in the extra room. Its current
/// geometry is taken as its place in a window of `designSize`.
void SetAnchors(QWidget &control, Qt::Edges edges, QSize designSize);

/// Places every anchored child of `window` for the window's current size.
void LayOutAnchored(QWidget &window, QSize designSize);

} // namespace vexmoor::pack
