/*
 * Keeps one icon and its menu in the desktop's tray and turns clicks on either into calls of the
 * handlers the caller gave. Texts go from CP936 to Qt at each entry point. The picture is painted
 * in the constructor and again when the badge changes; the identity's icon path is read at each
 * painting, so a path changed in between shows from the next badge change on.
 */
#include "pack/tray_icon.h"

#include "pack/application.h"
#include "platform/codepage.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vexmoor::pack {

namespace {

QString Text(const std::string &cp936) { return QString::fromStdString(Cp936ToUtf8(cp936)); }

// The program's icon at `size` with the badge in its lower right quarter,
// drawn large enough to read at a tray's 16 to 24 pixels.
QPixmap Badged(const QIcon &base, int size, TrayIcon::Badge badge) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  base.paint(&painter, 0, 0, size, size);
  if (badge == TrayIcon::Badge::kNone)
    return pixmap;
  // The disc fills the corner: at size 16, d is 8.96 and the disc runs from 7.04 to 16 both ways.
  const double d = size * 0.56;
  const QRectF disc(size - d, size - d, d, d);
  const bool failed = badge == TrayIcon::Badge::kFailed;
  painter.setPen(QPen(Qt::white, std::max(1.0, size / 24.0)));
  painter.setBrush(failed ? QColor(210, 40, 40) : QColor(60, 60, 60));
  painter.drawEllipse(disc);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const QPointF c = disc.center();
  if (failed) {
    // Bar and dot together reach 0.30 d above and below the centre, with a gap of 0.06 d between
    // them.
    painter.drawRect(QRectF(c.x() - d * 0.07, c.y() - d * 0.30, d * 0.14, d * 0.38));
    painter.drawEllipse(QPointF(c.x(), c.y() + d * 0.22), d * 0.08, d * 0.08);
  } else {
    painter.drawRect(QRectF(c.x() - d * 0.22, c.y() - d * 0.25, d * 0.14, d * 0.5));
    painter.drawRect(QRectF(c.x() + d * 0.08, c.y() - d * 0.25, d * 0.14, d * 0.5));
  }
  return pixmap;
}

} // namespace

bool TrayIcon::Available() {
  // The first test must stay first: Qt's tray query needs an existing application object.
  return QCoreApplication::instance() != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(this)) {
  m_menu->setObjectName(QStringLiteral("TrayMenu"));
  m_icon->setObjectName(QStringLiteral("TrayIcon"));
  m_icon->setContextMenu(m_menu.get());
  connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // The right button opens the menu; a double-click comes after a click.
    if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::MiddleClick) && m_onActivate)
      m_onActivate();
  });
  UpdateIcon();
}

TrayIcon::~TrayIcon() {
  m_icon->hide();
  // m_icon is a child object and outlives m_menu, since members are destroyed before ~QObject
  // deletes the children; so the menu is detached while both still exist.
  m_icon->setContextMenu(nullptr);
}

int TrayIcon::AddMenuItem(std::string_view name, const std::string &text,
                          std::function<void()> action) {
  QAction *item = m_menu->addAction(Text(text));
  item->setObjectName(QString::fromUtf8(name.data(), qsizetype(name.size())));
  // Queued: the menu closes first, and an item that ends the program does
  // not pull the menu away under its own signal.
  connect(item, &QAction::triggered, this, [this, action = std::move(action)] {
    // With this as the context, Qt drops the queued call if the tray icon is destroyed first.
    QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
  });
  // Separators are not counted: an item, a separator and an item give the indexes 0 and 1.
  m_items.push_back(item);
  return int(m_items.size()) - 1;
}

void TrayIcon::AddSeparator() { m_menu->addSeparator(); }

void TrayIcon::SetMenuItemText(int index, const std::string &text) {
  if (index >= 0 && index < int(m_items.size()))
    m_items[std::size_t(index)]->setText(Text(text));
}

void TrayIcon::SetToolTip(const std::string &text) {
  const QString tip = Text(text);
  if (m_icon->toolTip() != tip)
    m_icon->setToolTip(tip);
}

void TrayIcon::SetBadge(Badge badge) {
  if (badge == m_badge)
    return;
  m_badge = badge;
  UpdateIcon();
}

void TrayIcon::SetActivateHandler(std::function<void()> handler) {
  m_onActivate = std::move(handler);
}

void TrayIcon::ShowMessage(const std::string &title, const std::string &body) {
  m_icon->showMessage(Text(title), Text(body), m_icon->icon(), 10000);
}

void TrayIcon::Show() { m_icon->show(); }

void TrayIcon::Hide() { m_icon->hide(); }

void TrayIcon::UpdateIcon() {
  const std::string &image = CurrentApplicationIdentity().iconImage;
  // No path gives a null icon that paints nothing, so just the badge, if set, is visible.
  const QIcon base = image.empty() ? QIcon() : QIcon(QString::fromUtf8(image));
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64})
    icon.addPixmap(Badged(base, size, m_badge));
  m_icon->setIcon(icon);
}

} // namespace vexmoor::pack
