#pragma once

// The top-level window of a WindowHost, and the overlay its effects draw on.

#include "pack/types.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>

namespace vexmoor::pack {

/// The application's window icon (all its sizes), read once a path; an empty
/// icon when the application gives none.
QIcon WindowIcon();

/// The height of the title bar (icon, caption, buttons) at the window's top.
inline constexpr int kTitleBarHeight = 34;

/// Covers the window while an effect plays, drawing a scaled, faded snapshot.
class EffectOverlay final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EffectOverlay)

public:
  EffectOverlay(QWidget *parent, QPixmap snapshot);
  void SetSnapshot(QPixmap snapshot);
  void SetFrame(double scale, double alpha);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap m_snapshot;
  double m_scale = 1.0;
  double m_alpha = 1.0;
};

/// The top-level window of a WindowHost.
class HostWidget final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HostWidget)

public:
  explicit HostWidget(Handle handle);
  ~HostWidget() override;

  Handle handle() const { return m_handle; }
  void SetBackground(const QImage &image, int opacity);
  void SetTitleFlags(int flags);
  const QColor &backgroundColor() const { return m_backgroundColor; }
  /// Part of the background as drawn (without the desktop behind it), for sampling.
  QImage BackgroundImage(const QRect &area) const;
  /// What the host itself draws (translucent fill, image, icon, caption), in
  /// the window's device pixels; controls that draw over it copy their part.
  const QImage &Backdrop() const;
  /// Grows each time Backdrop() is redrawn, so copies of it know when to renew.
  int backdropVersion() const { return m_backdropVersion; }

  /// Shown, not minimized, exposed and, where the window system says so, not
  /// fully covered: whether anything drawn now can be seen.
  bool isOnScreen() const { return m_onScreen; }
  /// From the window system: the window is fully covered (or no longer).
  void SetCovered(bool covered);

  /// The size the controls' places are given for (the size at creation).
  void SetDesignSize(QSize size) { m_designSize = size; }
  QSize designSize() const { return m_designSize; }
  /// Resizable from the edges and the size grip, maximised and restored by a
  /// double-click on the title bar; never smaller than `minimum`.
  void SetResizable(QSize minimum);
  bool isResizable() const { return m_resizable; }
  void ToggleMaximized();
  /// A resize from `edges` by the pointer, pressed at `global`: the window
  /// system's own when it has one, followed here otherwise.
  void BeginResize(Qt::Edges edges, QPoint global);
  void ContinueResize(QPoint global);
  void EndResize() { m_resizeEdges = {}; }

  void PlayOpening(int effect);
  void SetClosingEffect(int effect) { m_closingEffect = effect; }
  void PostClose();
  /// Sends the destroy message once, then hides and schedules deletion.
  void DestroyWindow();
  bool isDestroyed() const { return m_destroyed; }

  MessageHandler messageHandler;
  EventHandler clickHandler;
  EventHandler doubleClickHandler;

  /// -1 (or no handler): the host goes on with its own processing.
  bool SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  void ReportEvent(const EventHandler &handler, Handle control, std::uintptr_t wParam,
                   std::intptr_t lParam, int kind) const;

  // Press tracking for clicks: a click is a press and a release on one control.
  QPointer<QWidget> pressedControl;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

signals:
  void onScreenChanged(bool onScreen);

private:
  void InvalidateBackdrop();
  void UpdateOnScreen();
  void HandleClose();
  void Minimize();
  void MaximizeOrRestore(); ///< the title bar's button: asks the handler first
  /// Where the background image is drawn: at its own size in the design's
  /// window, scaled with a larger one so that it covers as much of it.
  QRect BackgroundRect() const;
  void PlayEffect(bool opening);
  QPixmap Snapshot();
  void LayOutTitleButtons();
  void LayOutFrame(); ///< title buttons, size grip, anchored controls, overlays
  Qt::Edges ResizeEdgesAt(QPoint pos) const; ///< none unless resizable and not maximised

  Handle m_handle;
  QImage m_background;
  QColor m_backgroundColor = QColor(255, 255, 255);
  int m_opacity = 255;
  int m_titleFlags = 0;
  QPixmap m_icon;
  mutable QImage m_backdrop;
  mutable int m_backdropVersion = 0;
  bool m_onScreen = false;
  bool m_covered = false;
  QPointer<QWindow> m_watchedWindow;
  int m_closingEffect = 0;
  bool m_effectRunning = false;
  bool m_closePending = false;
  bool m_closing = false;
  bool m_destroyed = false;
  QPointer<QWidget> m_closeButton;
  QPointer<QWidget> m_minimizeButton;
  QPointer<QWidget> m_maximizeButton;
  // A press on the background drags once the pointer has moved a little, so
  // that a double-click on the title bar is not taken for a move.
  bool m_pressPending = false;
  QPoint m_pressGlobal;
  // Manual dragging and resizing where the window system cannot do it.
  bool m_dragging = false;
  QPoint m_dragOffset;
  Qt::Edges m_resizeEdges;
  QRect m_resizeStart;
  bool m_resizable = false;
  QSize m_designSize;
  QPointer<QWidget> m_sizeGrip;
};

} // namespace vexmoor::pack
