#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace vexmoor::pack {

/// Desktop notifications through org.freedesktop.Notifications on the
/// session bus. Without a bus or a notification service it does nothing and
/// never blocks the caller for longer than a bounded question to the bus.
class DesktopNotifier final : public QObject {
  Q_OBJECT

public:
  /// Who the notifications come from; the same for every one of them.
  struct Identity {
    QString appName;      ///< app_name of Notify
    QString iconName;     ///< app_icon: an icon theme name or a file:// address
    QString actionLabel;  ///< the label of the "default" action (clicking the bubble)
    QString desktopEntry; ///< the "desktop-entry" hint (the .desktop file's name without suffix);
                          ///< empty: none
    int expireTimeoutMs = -1; ///< -1: the server's default, 0: until closed
  };

  /// Uses the session bus (DBUS_SESSION_BUS_ADDRESS, as the process found it first).
  explicit DesktopNotifier(Identity identity, QObject *parent = nullptr);
  /// Uses the given connection (a test's private bus).
  DesktopNotifier(Identity identity, const QDBusConnection &bus, QObject *parent = nullptr);
  ~DesktopNotifier() override;
  Q_DISABLE_COPY_MOVE(DesktopNotifier)

  /// Shows a notification. `onActivated` runs at most once, on this object's
  /// thread, when the person clicks it; it is dropped when the notification
  /// closes. False (and nothing shown) when there is no session bus or no
  /// notification service on it; true once the request is sent, whatever the
  /// service answers later.
  bool Notify(const QString &summary, const QString &body, std::function<void()> onActivated);

  /// Whether a notification service is on the bus now (running or startable).
  bool ServiceAvailable() const;

private Q_SLOTS:
  void OnActionInvoked(uint id, const QString &actionKey);
  void OnNotificationClosed(uint id, uint reason);

private:
  void Listen();

  Identity m_identity;
  QDBusConnection m_bus;
  std::map<uint, std::function<void()>> m_onActivated;
};

} // namespace vexmoor::pack
