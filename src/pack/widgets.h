#pragma once

// The pack's own Qt widgets. Internal to src/pack: the application reaches
// them only through WindowHost and the Control classes.

#include "pack/types.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QMenu;
class QMouseEvent;

namespace vexmoor::pack {

class HostWidget;
class ReportList;

/// The modal box behind MessageBox, with Qt texts; 0 when closed without a button.
int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, int icon,
                   const QStringList &buttons);

/// CP936 text to QString and back, through the platform's conversions.
QString FromCp936(std::string_view text);
std::string ToCp936(const QString &text);

/// The font of a FontSpec; a family that is not installed (an empty one means
/// the pack's default "宋体") falls back to an installed CJK family.
QFont MakeFont(const FontSpec &wanted);

/// Who a control widget is when it reports mouse events to its host.
struct ControlRef {
  HostWidget *host = nullptr;
  Handle handle = 0;
  int kind = 0;
};

/// Routes one control widget's mouse events through the host: the message
/// handler first, then the control's own processing, then the click handlers.
/// Each returns false when the message handler stopped the event.
class MouseRouter {
public:
  ControlRef ref;
  bool Press(QWidget *widget, QMouseEvent *event) const;
  bool DoubleClick(QWidget *widget, QMouseEvent *event) const;
  /// Runs `process` (the control's own release) and then reports a click.
  void Release(QWidget *widget, QMouseEvent *event, const std::function<void()> &process) const;
};

/// Covers the window while an effect plays, drawing a scaled, faded snapshot.
class EffectOverlay final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EffectOverlay)

public:
  EffectOverlay(QWidget *parent, QPixmap snapshot);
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
  /// The background as drawn (without the desktop behind it), for sampling.
  QImage BackgroundImage() const;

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
  void closeEvent(QCloseEvent *event) override;

private:
  void HandleClose();
  void Minimize();
  void PlayEffect(bool opening);
  void LayOutTitleButtons();

  Handle m_handle;
  QImage m_background;
  QColor m_backgroundColor = QColor(255, 255, 255);
  int m_opacity = 255;
  int m_titleFlags = 0;
  QPixmap m_icon;
  int m_closingEffect = 0;
  bool m_effectRunning = false;
  bool m_closePending = false;
  bool m_closing = false;
  bool m_destroyed = false;
  QPointer<QWidget> m_closeButton;
  QPointer<QWidget> m_minimizeButton;
  // Manual dragging where the window system cannot move the window itself.
  bool m_dragging = false;
  QPoint m_dragOffset;
};

/// A push button that reports its mouse events; title-bar buttons draw a glyph.
class PackButton final : public QPushButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackButton)

public:
  enum class Glyph { None, Close, Minimize };
  PackButton(QWidget *parent, Glyph glyph = Glyph::None);
  MouseRouter router;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  Glyph m_glyph;
};

/// A one-line edit box: digits-only typing in input mode 3, and the pack's menu.
class PackEdit final : public QLineEdit {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackEdit)

public:
  explicit PackEdit(QWidget *parent);
  MouseRouter router;
  int inputMode = 0;
  /// The right-click menu: cut, copy, paste, a separator, select all.
  QMenu *CreateMenu();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

/// An animated image stretched to the widget.
class PackPicture final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PackPicture)

public:
  explicit PackPicture(QWidget *parent);
  MouseRouter router;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

/// The table model over ReportList's cells. Its row count is the one last
/// published (Redraw, DeleteRow), so rows appended in between stay invisible
/// to the view until the next Redraw; reads are clamped to the real rows.
class ReportModel final : public QAbstractTableModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ReportModel)

public:
  ReportModel(ReportList &list, QObject *parent);
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void PublishColumns();
  void PublishRows(); ///< brings the published row count up to date
  /// Removes the 0-based row: `erase` takes it out of the list's cells.
  void RemoveRow(int row0, const std::function<void()> &erase);
  int publishedRows() const { return m_rows; }

private:
  ReportList &m_list;
  int m_rows = 0;
  int m_columns = 0;
};

/// The report list's view: no grid by default, single-row selection by left
/// and right presses on rows only.
class ReportView final : public QTableView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ReportView)

public:
  ReportView(ReportList &list, QWidget *parent);
  ~ReportView() override;
  MouseRouter router;
  ReportModel *reportModel() const { return m_model; }

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  void PressAt(QMouseEvent *event);
  ReportList &m_list;
  ReportModel *m_model;
};

} // namespace vexmoor::pack
