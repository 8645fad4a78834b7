#include "pack/message_box.h"

#include "pack/message_box_widget.h"
#include "pack/types.h"
#include "pack/widget_support.h"
#include "pack/window_host.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace vexmoor::pack {

namespace {

constexpr int kCaptionHeight = 28;

// The pack draws its own windows: the box has its caption row inside it, as
// the main window has its title bar, so the caption shows on any desktop (a
// bare X server has no window manager to draw one). A press on the caption
// row moves the box.
class BoxDialog final : public QDialog {
public:
  explicit BoxDialog(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {}
  Q_DISABLE_COPY_MOVE(BoxDialog)

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.fillRect(QRect(0, 0, width(), kCaptionHeight), QColor(96, 150, 205));
    painter.setPen(QColor(70, 110, 160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && event->position().y() < kCaptionHeight &&
        windowHandle() != nullptr)
      windowHandle()->startSystemMove();
  }
};

QStyle::StandardPixmap IconPixmap(int icon) {
  switch (icon) {
  case kIconError:
    return QStyle::SP_MessageBoxCritical;
  case kIconQuestion:
    return QStyle::SP_MessageBoxQuestion;
  case kIconWarning:
    return QStyle::SP_MessageBoxWarning;
  default:
    return QStyle::SP_MessageBoxInformation;
  }
}

} // namespace

int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, int icon,
                   const QStringList &buttons) {
  // On the heap: the owner may be destroyed while the box is open (its
  // children go with it), and a QPointer tells.
  QPointer<QDialog> dialog = new BoxDialog(owner);
  dialog->setObjectName(QStringLiteral("MessageBox"));
  dialog->setWindowTitle(caption);
  dialog->setWindowModality(Qt::ApplicationModal);

  auto *layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(12, 0, 12, 10);
  auto *captionLabel = new QLabel(caption, dialog);
  captionLabel->setObjectName(QStringLiteral("MessageCaption"));
  captionLabel->setTextFormat(Qt::PlainText);
  captionLabel->setFont(MakeFont({}));
  captionLabel->setFixedHeight(kCaptionHeight);
  captionLabel->setStyleSheet(QStringLiteral("color: white;"));
  captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(captionLabel);
  layout->addSpacing(6);
  auto *row = new QHBoxLayout;
  if (icon != 0) {
    auto *iconLabel = new QLabel(dialog);
    iconLabel->setObjectName(QStringLiteral("MessageIcon"));
    iconLabel->setPixmap(dialog->style()->standardIcon(IconPixmap(icon)).pixmap(32, 32));
    iconLabel->setAlignment(Qt::AlignTop);
    row->addWidget(iconLabel);
  }
  auto *textLabel = new QLabel(text, dialog);
  textLabel->setObjectName(QStringLiteral("MessageText"));
  textLabel->setTextFormat(Qt::PlainText);
  textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse); // to copy from
  textLabel->setFont(MakeFont({}));
  row->addWidget(textLabel, 1);
  layout->addLayout(row);

  auto *buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  const QStringList labels = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
  for (qsizetype i = 0; i < labels.size(); ++i) {
    auto *button = new QPushButton(labels[i], dialog);
    button->setObjectName(QStringLiteral("MessageButton%1").arg(i + 1));
    button->setFont(MakeFont({}));
    const int result = int(i + 1);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [d = dialog.data(), result] { d->done(result); });
    if (i == 0) {
      button->setDefault(true);
      button->setFocus();
    }
    buttonRow->addWidget(button);
  }
  layout->addLayout(buttonRow);
  dialog->adjustSize();

  QRect over;
  if (owner != nullptr)
    over = owner->frameGeometry();
  else if (const QScreen *screen = QGuiApplication::primaryScreen())
    over = screen->availableGeometry();
  if (over.isValid())
    dialog->move(over.center() - QPoint(dialog->width() / 2, dialog->height() / 2));

  QApplication::beep();
  // Qt's application modality drops (does not queue) input for other windows;
  // timers and posted events are still dispatched by this loop.
  const int result = dialog->exec();
  delete dialog.data();
  return result >= 1 && result <= labels.size() ? result : 0;
}

int MessageBox(const WindowHost *owner, std::string_view text, std::string_view caption, int icon,
               const std::vector<std::string> &buttonLabels, int standardButtons) {
  QStringList labels;
  for (const std::string &label : buttonLabels)
    labels << FromCp936(label);
  // A standard set stands for an OK button when no labels are given.
  if (labels.isEmpty() && standardButtons != 0)
    labels << QStringLiteral("OK");
  return ShowMessageBox(owner != nullptr ? owner->widget() : nullptr, FromCp936(text),
                        FromCp936(caption), icon, labels);
}

} // namespace vexmoor::pack
