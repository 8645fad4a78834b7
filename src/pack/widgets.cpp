/*
 * Draws a frameless, translucent host window with its own title bar and implements the buttons,
 * edit boxes, pictures and table placed on it. A mouse event on a control goes to the host's
 * message handler, then to the control, then to the click handlers, with the host's pressedControl
 * tying a release to its press. Close requests from the system and from the title button meet in
 * HandleClose, which asks the handler, stops the timers, plays the effect and destroys the window.
 * The table keeps no texts: its model reads them from the ReportList, which also holds the
 * selection and counts rows and columns from 1.
 */
#include "pack/widgets.h"

#include "pack/report_list.h"
#include "platform/codepage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace vexmoor::pack {

QString FromCp936(std::string_view text) {
  const std::u16string utf16 = Cp936ToUtf16(text);
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string ToCp936(const QString &text) {
  // The view points into the QString's own buffer and is used up within this call; its length
  // counts UTF-16 units, not characters.
  return Utf16ToCp936(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

QFont MakeFont(const FontSpec &wanted) {
  QString family = wanted.family.empty() ? QStringLiteral("宋体") : FromCp936(wanted.family);
  if (!QFontDatabase::hasFamily(family)) {
    // Linux rarely has the Windows families; any installed CJK family keeps
    // the Chinese texts legible at the same pixel size.
    family = QApplication::font().family();
    // When none of these is installed either, the application's own font stays.
    for (const char *candidate :
         {"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"}) {
      if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
        family = QString::fromLatin1(candidate);
        break;
      }
    }
  }
  QFont font(family);
  font.setPixelSize(wanted.pixelSize > 0 ? wanted.pixelSize : 12);
  return font;
}

namespace {

// Example: (300, 40) gives 0x0028012C, 40 in the high half and 300 in the low. Masking before the
// shift keeps a negative x from spilling into the half of y.
std::intptr_t MakeLParam(QPoint p) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(p.y() & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(p.x() & 0xFFFF));
}

// The opening and closing effect: 10 frames of 18 ms.
constexpr int kEffectFrames = 10;
constexpr unsigned long kEffectFrameMs = 18;
// Opening grows the snapshot from this scale to 1.0, closing shrinks it from 1.0 to this scale.
constexpr double kEffectSmallest = 0.8;

} // namespace

// ---------------------------------------------------------------- MouseRouter

bool MouseRouter::Press(QWidget *widget, QMouseEvent *event) const {
  // Without a host the control still works as a plain widget: true lets it take the press.
  HostWidget *host = ref.host;
  if (host == nullptr)
    return true;
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::RightButton)
    return true;
  const QPoint local = event->position().toPoint();
  const unsigned message = button == Qt::LeftButton ? kWmLButtonDown : kWmRButtonDown;
  // The message carries the point in the host's coordinates, while the click handlers get it in
  // the control's.
  if (!host->SendMessage(message, 0, MakeLParam(widget->mapTo(host, local))))
    return false;
  // Noted only after the handler let the press through, so a stopped press cannot become a click.
  if (button == Qt::LeftButton)
    host->pressedControl = widget;
  return true;
}

bool MouseRouter::DoubleClick(QWidget *widget, QMouseEvent *event) const {
  HostWidget *host = ref.host;
  if (host == nullptr || event->button() != Qt::LeftButton)
    return true;
  const QPoint local = event->position().toPoint();
  if (!host->SendMessage(kWmLButtonDblClk, 0, MakeLParam(widget->mapTo(host, local))))
    return false;
  // The double-click handler sees the state left by the first click; the
  // control then takes the second press like any other press.
  host->ReportEvent(host->doubleClickHandler, ref.handle, kDoubleClickWParam, MakeLParam(local),
                    ref.kind);
  // Qt sends a double-click in place of the second press, so it must be noted here for the second
  // release to count as a click.
  host->pressedControl = widget;
  return true;
}

void MouseRouter::Release(QWidget *widget, QMouseEvent *event,
                          const std::function<void()> &process) const {
  // The control's own processing can run handlers that delete the host; the guarded pointer then
  // turns null and the click is dropped.
  QPointer<HostWidget> host = ref.host;
  if (host == nullptr || event->button() != Qt::LeftButton) {
    // Releases of other buttons go straight to the control, with neither a message nor a click.
    process();
    return;
  }
  const QPoint local = event->position().toPoint();
  if (!host->SendMessage(kWmLButtonUp, 0, MakeLParam(widget->mapTo(host, local))))
    return;
  process();
  if (host == nullptr)
    return;
  // Qt delivers the release to the pressed widget wherever it happens, so the
  // position decides whether it was over the same control.
  const bool click = host->pressedControl == widget && widget->rect().contains(local);
  // Reset before the click handler runs, since that handler may open a nested event loop with
  // presses of its own.
  host->pressedControl = nullptr;
  if (click)
    host->ReportEvent(host->clickHandler, ref.handle, 0, MakeLParam(local), ref.kind);
}

// ---------------------------------------------------------------- EffectOverlay

EffectOverlay::EffectOverlay(QWidget *parent, QPixmap snapshot)
    : QWidget(parent), m_snapshot(std::move(snapshot)) {
  setObjectName(QStringLiteral("EffectOverlay"));
  // The overlay covers the controls for the length of the effect; mouse events pass through it to
  // them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(parent->rect());
}

// Stores the values without asking for a paint; PlayEffect repaints after each call.
void EffectOverlay::SetFrame(double scale, double alpha) {
  m_scale = scale;
  m_alpha = alpha;
}

void EffectOverlay::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Replace what the window and its controls drew with the scaled snapshot.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // This works only in Source mode, which writes the transparent pixels; drawn over in the usual
  // way they would change nothing.
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(m_alpha);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The snapshot shrinks towards the centre: a window 400 wide at scale 0.8 shows it 320 wide,
  // with some 40 pixels clear on each side.
  const QSizeF size = QSizeF(rect().size()) * m_scale;
  const QRectF target(QPointF(rect().center()) - QPointF(size.width() / 2, size.height() / 2),
                      size);
  painter.drawPixmap(target, m_snapshot, QRectF(m_snapshot.rect()));
}

// ---------------------------------------------------------------- HostWidget

HostWidget::HostWidget(Handle handle) : m_handle(handle) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint);
  // Gives the window an alpha channel, without which the opacity in paintEvent and the fading of
  // the effect would not let the desktop show through.
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName(QStringLiteral("MainWindow"));
  m_icon = QIcon(QStringLiteral(":/assets/vexmoor.ico")).pixmap(16, 16);
}

HostWidget::~HostWidget() = default;

void HostWidget::SetBackground(const QImage &image, int opacity) {
  // The averaging below reads each line as QRgb values, which needs this 32-bit format whatever
  // the source had.
  m_background = image.convertToFormat(QImage::Format_ARGB32);
  m_opacity = std::clamp(opacity, 0, 255);
  // A null image leaves the former colour in place and keeps count from being zero in the
  // divisions.
  if (!m_background.isNull()) {
    // The background colour is the image's average colour.
    quint64 r = 0, g = 0, b = 0;
    // The sums are 64-bit because 255 a pixel would overflow 32 bits at about 16.8 million pixels.
    // The count is widened before it is multiplied for the same reason.
    const qsizetype count = qsizetype(m_background.width()) * m_background.height();
    for (int y = 0; y < m_background.height(); ++y) {
      const auto *line = reinterpret_cast<const QRgb *>(m_background.constScanLine(y));
      for (int x = 0; x < m_background.width(); ++x) {
        r += qRed(line[x]);
        g += qGreen(line[x]);
        b += qBlue(line[x]);
      }
    }
    m_backgroundColor = QColor(int(r / count), int(g / count), int(b / count));
  }
  update();
}

// Gives the background as paintEvent places it, but opaque: the window's opacity is left out, and
// parts the image does not reach take the average colour.
QImage HostWidget::BackgroundImage() const {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(m_backgroundColor);
  QPainter painter(&image);
  // A larger image is cropped evenly: 500 pixels wide in a window of 400, it starts at -50.
  painter.drawImage(
      QPoint((width() - m_background.width()) / 2, (height() - m_background.height()) / 2),
      m_background);
  return image;
}

void HostWidget::SetTitleFlags(int flags) {
  m_titleFlags = flags;
  // Earlier buttons are replaced, not added to. The members are guarded pointers, so after the
  // deletes they read as null for a button the new flags leave out.
  delete m_closeButton;
  delete m_minimizeButton;
  auto makeButton = [this](PackButton::Glyph glyph, const char *name) {
    auto *button = new PackButton(this, glyph);
    button->setObjectName(QString::fromLatin1(name));
    // A click on the title bar thus leaves the keyboard focus with the control that had it.
    button->setFocusPolicy(Qt::NoFocus);
    // The button's address serves as its handle, which is unique for as long as the button lives.
    button->router.ref = {this, reinterpret_cast<Handle>(button), kKindTitleButton};
    // Qt does not show a child by itself when it is added to a window that is already visible.
    button->show();
    return button;
  };
  if (flags & kTitleClose) {
    PackButton *button = makeButton(PackButton::Glyph::Close, "TitleCloseButton");
    // The close is queued, so the button finishes its release and the host's click handler hears
    // of it before closing begins.
    connect(button, &QPushButton::clicked, this, &HostWidget::PostClose);
    m_closeButton = button;
  }
  if (flags & kTitleMinimize) {
    PackButton *button = makeButton(PackButton::Glyph::Minimize, "TitleMinimizeButton");
    connect(button, &QPushButton::clicked, this, [this] {
      // Posted like the system command it stands for.
      if (!isMinimized())
        QMetaObject::invokeMethod(this, &HostWidget::Minimize, Qt::QueuedConnection);
    });
    m_minimizeButton = button;
  }
  LayOutTitleButtons();
  update();
}

void HostWidget::LayOutTitleButtons() {
  constexpr int kButtonWidth = 32, kButtonHeight = 26, kTop = 4, kRight = 6;
  // Buttons are placed from the right edge: in a window 400 wide the close button gets x 362 and
  // the minimize button 330. A missing close button leaves no gap, so minimize then takes 362.
  int x = width() - kRight - kButtonWidth;
  for (QWidget *button : {m_closeButton.data(), m_minimizeButton.data()}) {
    if (button == nullptr)
      continue;
    button->setGeometry(x, kTop, kButtonWidth, kButtonHeight);
    x -= kButtonWidth;
  }
}

void HostWidget::Minimize() {
  // Tested again because the call was queued: the window may have been closed or minimized since
  // the click.
  if (m_destroyed || isMinimized())
    return;
  if (SendMessage(kWmSysCommand, kScMinimize, 0))
    showMinimized();
}

// True means go on. Without a handler that is the answer at once; with one, any result but -1
// stops what the caller was about to do.
bool HostWidget::SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (!messageHandler)
    return true;
  // A copy: the handler may replace or clear the host's handlers while it runs.
  const MessageHandler handler = messageHandler;
  return handler(m_handle, message, wParam, lParam) == -1;
}

void HostWidget::ReportEvent(const EventHandler &handler, Handle control, std::uintptr_t wParam,
                             std::intptr_t lParam, int kind) const {
  if (!handler)
    return;
  // The reference usually names one of the host's own members, which DestroyWindow clears; the
  // copy stays whole if the handler closes the window.
  const EventHandler copy = handler;
  copy(m_handle, control, wParam, lParam, kind);
}

void HostWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  QColor fill = m_backgroundColor;
  fill.setAlpha(m_opacity);
  // In Source mode the fill sets the window's alpha outright instead of blending with what was
  // there, so repeated paints do not build up.
  painter.fillRect(rect(), fill);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!m_background.isNull()) {
    // The image is blended over the fill with the same opacity, so at 128 an opaque image leaves
    // the window about three quarters opaque where it lies.
    painter.setOpacity(m_opacity / 255.0);
    painter.drawImage(
        QPoint((width() - m_background.width()) / 2, (height() - m_background.height()) / 2),
        m_background);
    painter.setOpacity(1.0);
  }
  if ((m_titleFlags & kTitleIcon) && !m_icon.isNull())
    painter.drawPixmap(QRect(11, 11, 16, 16), m_icon);
  if (m_titleFlags & kTitleCaption) {
    painter.setPen(QColor(255, 255, 255, 250));
    painter.setFont(MakeFont({"", 14}));
    // The caption starts after the icon, 11 + 16 plus a gap of 6, or takes the icon's place. Its
    // box is half the window wide, which keeps it clear of the buttons on the right.
    const int left = (m_titleFlags & kTitleIcon) ? 33 : 11;
    painter.drawText(QRect(left, 8, width() / 2, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle());
  }
}

void HostWidget::mousePressEvent(QMouseEvent *event) {
  // Reaches here for presses on the background and on the label.
  const QPoint pos = event->position().toPoint();
  const unsigned message = event->button() == Qt::RightButton ? kWmRButtonDown : kWmLButtonDown;
  if (!SendMessage(message, 0, MakeLParam(pos)) || event->button() != Qt::LeftButton)
    return;
  // A press that began on the background must not turn a later release over a control into a
  // click.
  pressedControl = nullptr;
  // The window system moves the window itself where it can, and on Wayland that is the only way,
  // as a client cannot set its own position. The manual drag below is for when it declines.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove())
    return;
  m_dragging = true;
  // Holds the pointer's distance from the window's corner: window at (100, 100), press at (130,
  // 110), offset (30, 10). With the pointer at (200, 150) the window then goes to (170, 140).
  m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void HostWidget::mouseMoveEvent(QMouseEvent *event) {
  // The button state is checked as well, so a release that never arrived here does not leave the
  // window stuck to the pointer.
  if (m_dragging && (event->buttons() & Qt::LeftButton))
    move(event->globalPosition().toPoint() - m_dragOffset);
}

void HostWidget::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // The drag ends before the message goes out, so the handler's answer cannot prolong it.
    m_dragging = false;
    pressedControl = nullptr;
    SendMessage(kWmLButtonUp, 0, MakeLParam(event->position().toPoint()));
  }
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  if (!SendMessage(kWmLButtonDblClk, 0, MakeLParam(event->position().toPoint())))
    return;
  // The second press then acts as any other: the handler also gets a button-down message, and the
  // window can be dragged.
  mousePressEvent(event);
}

void HostWidget::closeEvent(QCloseEvent *event) {
  // The system's close request takes the host's close path; Qt's own close
  // would hide the window without the effect and the destroy message.
  event->ignore();
  // Runs at once within the close event, which is possible because DestroyWindow only schedules
  // the deletion.
  HandleClose();
}

void HostWidget::PostClose() {
  // Queued on this object, so Qt drops the call if the window is gone by then.
  QMetaObject::invokeMethod(this, &HostWidget::HandleClose, Qt::QueuedConnection);
}

void HostWidget::HandleClose() {
  // Makes repeated requests harmless, including those that arrive while the closing effect
  // processes events.
  if (m_destroyed || m_closing)
    return;
  if (m_effectRunning) {
    // Only the opening effect gets here, since m_closing is already set during the closing one.
    // PlayEffect posts the close again when it ends.
    m_closePending = true;
    return;
  }
  // A handler that answers anything but -1 keeps the window open; m_closing is still false, so a
  // later request asks again.
  if (!SendMessage(kWmClose, 0, 0))
    return;
  // Must be set before the effect, which processes events and could otherwise enter this method a
  // second time.
  m_closing = true;
  // The window's timers end with it; none may tick while it closes.
  for (QTimer *timer : findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
    timer->stop();
  // A hidden window has nothing to fade and goes straight to its destruction.
  if (m_closingEffect == kEffectZoomFade && isVisible())
    PlayEffect(false);
  DestroyWindow();
}

void HostWidget::DestroyWindow() {
  if (m_destroyed)
    return;
  // Set before the message, so a handler that closes the window again while answering it finds the
  // work already under way.
  m_destroyed = true;
  // Must precede the clearing of the handlers, or nobody would hear it. The result is ignored: by
  // now the destruction cannot be refused.
  SendMessage(kWmDestroy, 0, 0);
  messageHandler = nullptr;
  clickHandler = nullptr;
  doubleClickHandler = nullptr;
  hide();
  // Deferred because the caller may be one of this window's own event handlers, still on the
  // stack.
  deleteLater();
}

void HostWidget::PlayOpening(int effect) {
  // Effects other than zoom-and-fade are not drawn; the window just appears.
  if (effect != kEffectZoomFade) {
    show();
    return;
  }
  PlayEffect(true);
}

// Blocks for the whole effect, at least 10 x 18 = 180 ms, while still letting events other than
// user input through. m_effectRunning holds off a close that arrives meanwhile.
void HostWidget::PlayEffect(bool opening) {
  m_effectRunning = true;
  // The snapshot is taken before the overlay exists, so it shows the window and its controls
  // without the overlay. The guarded pointer ends the loop should the overlay be deleted while
  // events are processed.
  QPointer<EffectOverlay> overlay = new EffectOverlay(this, grab());
  // The first frame is set before the window is shown; otherwise the finished window would flash
  // up ahead of the opening.
  overlay->SetFrame(opening ? kEffectSmallest : 1.0, opening ? 0.0 : 1.0);
  overlay->raise();
  overlay->show();
  if (opening)
    show();
  for (int frame = 1; frame <= kEffectFrames && overlay != nullptr; ++frame) {
    // At frame 5, t is 0.5: opening and closing both stand at scale 0.9 and alpha 0.5, one on the
    // way up, the other on the way down.
    const double t = double(frame) / kEffectFrames;
    const double scale =
        opening ? kEffectSmallest + (1.0 - kEffectSmallest) * t : 1.0 - (1.0 - kEffectSmallest) * t;
    overlay->SetFrame(scale, opening ? t : 1.0 - t);
    // Paints immediately; a mere update() would only queue the paint and could merge frames.
    overlay->repaint();
    // Lets the window system map and expose the window; user input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(kEffectFrameMs);
  }
  // After opening, the real controls must show in place of the snapshot, so the overlay goes for
  // good.
  if (opening)
    delete overlay;
  else if (overlay != nullptr)
    overlay->hide(); // after the last, fully faded frame
  m_effectRunning = false;
  if (m_closePending) {
    m_closePending = false;
    // Posted, not called, so that whoever started the opening returns before the window closes.
    PostClose();
  }
}

// ---------------------------------------------------------------- PackButton

PackButton::PackButton(QWidget *parent, Glyph glyph) : QPushButton(parent), m_glyph(glyph) {
  if (glyph != Glyph::None)
    setFlat(true);
}

void PackButton::paintEvent(QPaintEvent *event) {
  // Without a glyph the style draws an ordinary push button; the code below is for the title
  // bar's.
  if (m_glyph == Glyph::None) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Pressed is tested before hover because the pointer is normally over a pressed button as well.
  if (isDown())
    painter.fillRect(rect(), m_glyph == Glyph::Close ? QColor(200, 40, 40, 220)
                                                     : QColor(255, 255, 255, 90));
  else if (underMouse())
    painter.fillRect(rect(), m_glyph == Glyph::Close ? QColor(232, 17, 35, 200)
                                                     : QColor(255, 255, 255, 60));
  painter.setPen(QPen(QColor(255, 255, 255, 250), 1.5));
  const QPointF c = QRectF(rect()).center();
  if (m_glyph == Glyph::Close) {
    painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
  } else {
    painter.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
  }
}

void PackButton::mousePressEvent(QMouseEvent *event) {
  // A press the handler stopped never reaches QPushButton, so the button does not go down and
  // emits no clicked signal.
  if (router.Press(this, event))
    QPushButton::mousePressEvent(event);
}

void PackButton::mouseReleaseEvent(QMouseEvent *event) {
  // QPushButton emits clicked within its release handling, so slots on that signal run before the
  // host's click handler.
  router.Release(this, event, [&] { QPushButton::mouseReleaseEvent(event); });
}

void PackButton::mouseDoubleClickEvent(QMouseEvent *event) {
  // Handed on as a plain press, so that the button goes down and each of two quick clicks emits
  // clicked.
  if (router.DoubleClick(this, event))
    QPushButton::mousePressEvent(event);
}

// ---------------------------------------------------------------- PackEdit

PackEdit::PackEdit(QWidget *parent) : QLineEdit(parent) {}

void PackEdit::keyPressEvent(QKeyEvent *event) {
  if (inputMode == kInputDigitsOnly) {
    const QString text = event->text();
    // Shift and the keypad flag are ignored because they come with ordinary typing, such as digits
    // from the keypad. With Ctrl or Alt held the key counts as a command and passes.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Keys without printable text pass too: Backspace carries a control character and the arrows
    // carry none.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && modifiers == Qt::NoModifier;
    // Compares with 0 to 9 because QChar::isDigit would also accept digits of other scripts, such
    // as full-width ones.
    const bool digits =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Only typed characters are checked; paste and input methods go in as they are.
    if (typed && !digits) {
      // Accepted although nothing is entered, so that the key does not travel on to the parent
      // widget.
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

// Builds the menu without showing it. What is enabled reflects the selection, text and clipboard
// at this moment, so a fresh menu is needed for each opening.
QMenu *PackEdit::CreateMenu() {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("EditBoxMenu"));
  auto add = [&](const QString &text, const char *name, bool enabled, auto slot) {
    QAction *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
  };
  const bool selected = hasSelectedText();
  const QClipboard *clipboard = QApplication::clipboard();
  const bool canPaste = !isReadOnly() && clipboard != nullptr && !clipboard->text().isEmpty();
  add(QStringLiteral("剪切(&T)"), "EditCutAction", selected && !isReadOnly(), &QLineEdit::cut);
  add(QStringLiteral("复制(&C)"), "EditCopyAction", selected, &QLineEdit::copy);
  add(QStringLiteral("粘贴(&P)"), "EditPasteAction", canPaste, &QLineEdit::paste);
  menu->addSeparator()->setObjectName(QStringLiteral("EditSeparator"));
  add(QStringLiteral("全部选择(&A)"), "EditSelectAllAction", !text().isEmpty(),
      &QLineEdit::selectAll);
  return menu;
}

void PackEdit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = CreateMenu();
  // popup() returns while the menu is still open, so it must delete itself; otherwise each one
  // would stay as a child until the edit box goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void PackEdit::mousePressEvent(QMouseEvent *event) {
  if (router.Press(this, event))
    QLineEdit::mousePressEvent(event);
}

void PackEdit::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { QLineEdit::mouseReleaseEvent(event); });
}

void PackEdit::mouseDoubleClickEvent(QMouseEvent *event) {
  // Goes to the press handler, so a double-click places the cursor instead of selecting a word as
  // QLineEdit does.
  if (router.DoubleClick(this, event))
    QLineEdit::mousePressEvent(event);
}

// ---------------------------------------------------------------- PackPicture

PackPicture::PackPicture(QWidget *parent) : QLabel(parent) { setScaledContents(true); }

void PackPicture::mousePressEvent(QMouseEvent *event) {
  // QLabel's own handler is bypassed: it could ignore the press, which would then reach the host
  // and start dragging the window.
  if (router.Press(this, event))
    event->accept();
}

void PackPicture::mouseReleaseEvent(QMouseEvent *event) {
  router.Release(this, event, [&] { event->accept(); });
}

void PackPicture::mouseDoubleClickEvent(QMouseEvent *event) {
  if (router.DoubleClick(this, event))
    event->accept();
}

// ---------------------------------------------------------------- ReportModel

ReportModel::ReportModel(ReportList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list) {}

// Answers with the published count, not the list's: Qt must see the number change only between the
// begin and end calls below. Cells have no children, hence 0 for a valid parent.
int ReportModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int ReportModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_columns;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid())
    return {};
  if (role == Qt::DisplayRole) {
    // Qt counts from 0 and the list from 1, so the model's row 0, column 2 is the list's cell (1,
    // 3).
    return FromCp936(m_list.CellRef(index.row() + 1, index.column() + 1));
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return {};
  if (role == Qt::DisplayRole)
    return FromCp936(m_list.ColumnTitle(section + 1));
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void ReportModel::PublishColumns() {
  const int columns = m_list.ColumnCount();
  // Columns are only ever added here; a smaller count in the list leaves the published one as it
  // is.
  if (columns <= m_columns)
    return;
  // Qt takes the first and last new index: going from 2 to 5 columns announces 2 to 4.
  beginInsertColumns(QModelIndex(), m_columns, columns - 1);
  m_columns = columns;
  endInsertColumns();
}

void ReportModel::PublishRows() {
  // The list has already changed when this runs, so just the difference is announced, at the end:
  // 10 to 12 rows inserts 10 and 11, 12 to 9 removes 9 to 11.
  const int rows = m_list.RowCount();
  if (rows > m_rows) {
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
  } else if (rows < m_rows) {
    beginRemoveRows(QModelIndex(), rows, m_rows - 1);
    m_rows = rows;
    endRemoveRows();
  }
  // Texts may have changed in rows that stayed, so all cells are announced as changed; an empty
  // table has no valid corner indexes to give.
  if (m_rows > 0 && m_columns > 0)
    emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::DisplayRole});
}

void ReportModel::RemoveRow(int row0, const std::function<void()> &erase) {
  // A row Qt has not been told about can go without notice, since no view knows it.
  if (row0 >= m_rows) {
    erase();
    return;
  }
  // The erase has to fall between the begin and end calls. Naming the exact row lets Qt shift its
  // indexes and selection below it, which PublishRows, working at the end, cannot do.
  beginRemoveRows(QModelIndex(), row0, row0);
  erase();
  --m_rows;
  endRemoveRows();
}

// ---------------------------------------------------------------- ReportView

ReportView::ReportView(ReportList &list, QWidget *parent)
    : QTableView(parent), m_list(list), m_model(new ReportModel(list, this)) {
  setModel(m_model);
  setShowGrid(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setCornerButtonEnabled(false);
  // Only presses select; keyboard focus would move a highlight that the
  // selected row number does not follow.
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without focus the highlight would otherwise take the inactive colour.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

// The list must still exist here, so it has to outlive its view; detaching keeps it from using a
// destroyed one.
ReportView::~ReportView() { m_list.DetachView(this); }

void ReportView::PressAt(QMouseEvent *event) {
  // The right button selects as well, so a handler acting on a right press finds the row under the
  // pointer selected.
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
    return;
  const QModelIndex index = indexAt(event->position().toPoint());
  // A press that hits no row keeps the selection (Qt's default would clear it).
  if (!index.isValid())
    return;
  // Selection goes through the list instead of Qt's own handling, so its row number and the
  // highlight have one source.
  m_list.SelectRow(index.row() + 1);
}

void ReportView::mousePressEvent(QMouseEvent *event) {
  // Table mouse events arrive in the viewport's coordinates, so the viewport is the widget to map
  // from and to remember as pressed; the release must name the same one.
  if (router.Press(viewport(), event))
    PressAt(event);
  event->accept();
}

void ReportView::mouseMoveEvent(QMouseEvent *event) {
  // No drag selection: the selected row changes on presses only.
  event->accept();
}

void ReportView::mouseReleaseEvent(QMouseEvent *event) {
  // The row was already selected on the press, so there is nothing to process before the click is
  // reported.
  router.Release(viewport(), event, [] {});
  event->accept();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent *event) {
  // The double-click handler runs inside this call, before PressAt, and so acts on the row that
  // the first click selected.
  if (router.DoubleClick(viewport(), event))
    PressAt(event);
  event->accept();
}

} // namespace vexmoor::pack
