#include "pack/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace vexmoor::pack {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The bus daemon itself answers at once; the bound only keeps a wedged bus
// from freezing the window.
constexpr int kBusQuestionTimeoutMs = 1000;
// A service being started by the bus may take a while; the reply is awaited
// without blocking, so this only bounds how long the callback waits for its id.
constexpr int kNotifyReplyTimeoutMs = 30000;

bool AskBus(const QDBusConnection &bus, const QString &method, const QVariantList &args,
            QDBusMessage *reply) {
  QDBusMessage question = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), method);
  question.setArguments(args);
  // Block (not BlockWithGui): no events are delivered meanwhile, so nothing
  // re-enters the caller.
  *reply = bus.call(question, QDBus::Block, kBusQuestionTimeoutMs);
  return reply->type() == QDBusMessage::ReplyMessage && !reply->arguments().isEmpty();
}

} // namespace

DesktopNotifier::DesktopNotifier(Identity identity, QObject *parent)
    : DesktopNotifier(std::move(identity), QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(Identity identity, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_identity(std::move(identity)), m_bus(bus) {
  Listen();
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::Listen() {
  if (!m_bus.isConnected())
    return;
  // Matched on the service's name, so only its owner's signals arrive. Qt's
  // D-Bus signal hooks take only a slot signature.
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnNotificationClosed(uint, uint)));
}

bool DesktopNotifier::ServiceAvailable() const {
  if (!m_bus.isConnected())
    return false;
  QDBusMessage reply;
  if (!AskBus(m_bus, QStringLiteral("NameHasOwner"), {kService}, &reply))
    return false;
  if (reply.arguments().constFirst().toBool())
    return true;
  // Most desktops start their notification daemon on the first call.
  if (!AskBus(m_bus, QStringLiteral("ListActivatableNames"), {}, &reply))
    return false;
  return reply.arguments().constFirst().toStringList().contains(kService);
}

bool DesktopNotifier::Notify(const QString &summary, const QString &body,
                             std::function<void()> onActivated) {
  if (!ServiceAvailable())
    return false;
  QStringList actions;
  if (onActivated)
    actions << kDefaultAction << m_identity.actionLabel;
  QVariantMap hints;
  if (!m_identity.desktopEntry.isEmpty())
    hints.insert(QStringLiteral("desktop-entry"), m_identity.desktopEntry);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << m_identity.appName << uint{0} << m_identity.iconName << summary << body << actions
       << hints << qint32{m_identity.expireTimeoutMs};
  auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kNotifyReplyTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, onActivated = std::move(onActivated)](QDBusPendingCallWatcher *finished) {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            // A refused or unanswered request shows nothing: nothing to click.
            if (reply.isError() || !onActivated)
              return;
            m_onActivated[reply.value()] = onActivated;
          });
  return true;
}

void DesktopNotifier::OnActionInvoked(uint id, const QString &actionKey) {
  if (actionKey != kDefaultAction)
    return;
  const auto it = m_onActivated.find(id);
  if (it == m_onActivated.end())
    return;
  // Taken out first: the callback may show another notification.
  std::function<void()> onActivated = std::move(it->second);
  m_onActivated.erase(it);
  onActivated();
}

void DesktopNotifier::OnNotificationClosed(uint id, uint /*reason*/) { m_onActivated.erase(id); }

} // namespace vexmoor::pack
