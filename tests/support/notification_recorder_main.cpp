// vexmoor-notification-recorder --log FILE [--click | --hold]
//
// A notification service for tests: owns org.freedesktop.Notifications on the
// session bus, appends each Notify call to FILE as one JSON object a line and
// prints "ready" once it owns the name. --click clicks each notification
// ("default", then closed as dismissed by the user) right after answering.
// --hold records each call and never answers it, as a wedged service does.
// Tests click or close one themselves through the interface
// org.vexmoor.NotificationRecorder at /Recorder, e.g.
//   dbus-send --session --print-reply --dest=org.freedesktop.Notifications
//     /Recorder org.vexmoor.NotificationRecorder.InvokeAction uint32:1 string:default
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

class Notifications final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
  Notifications(QString logPath, bool clickEach, bool hold)
      : m_logPath(std::move(logPath)), m_clickEach(clickEach), m_hold(hold) {}

public Q_SLOTS:
  uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
              const QString &summary, const QString &body, const QStringList &actions,
              const QVariantMap &hints, int expireTimeout) {
    const uint id = ++m_lastId;
    QJsonObject hintsJson;
    for (auto it = hints.cbegin(); it != hints.cend(); ++it)
      hintsJson.insert(it.key(), QJsonValue::fromVariant(it.value()));
    const QJsonObject entry{{"id", static_cast<qint64>(id)},
                            {"app_name", appName},
                            {"replaces_id", static_cast<qint64>(replacesId)},
                            {"app_icon", appIcon},
                            {"summary", summary},
                            {"body", body},
                            {"actions", QJsonArray::fromStringList(actions)},
                            {"hints", hintsJson},
                            {"expire_timeout", expireTimeout}};
    QFile log(m_logPath);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
      log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    if (m_hold) {
      setDelayedReply(true);
      m_held.push_back(message());
      return 0;
    }
    if (m_clickEach) {
      // After the reply, as a person's click comes after the bubble shows.
      QTimer::singleShot(0, this, [this, id] {
        Q_EMIT ActionInvoked(id, QStringLiteral("default"));
        Q_EMIT NotificationClosed(id, 2);
      });
    }
    return id;
  }

  void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

  QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
    vendor = QStringLiteral("vexmoor tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-recorder");
  }

Q_SIGNALS:
  void ActionInvoked(uint id, const QString &actionKey);
  void NotificationClosed(uint id, uint reason);

private:
  QString m_logPath;
  bool m_clickEach;
  bool m_hold;
  QList<QDBusMessage> m_held; // kept unanswered
  uint m_lastId = 0;
};

class Control final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.vexmoor.NotificationRecorder")

public:
  explicit Control(Notifications *notifications) : m_notifications(notifications) {}

public Q_SLOTS:
  void InvokeAction(uint id, const QString &actionKey) {
    Q_EMIT m_notifications->ActionInvoked(id, actionKey);
  }
  void Close(uint id, uint reason) { Q_EMIT m_notifications->NotificationClosed(id, reason); }

private:
  Notifications *m_notifications;
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype logAt = args.indexOf(QStringLiteral("--log"));
  if (logAt < 0 || logAt + 1 >= args.size()) {
    std::fprintf(stderr, "usage: vexmoor-notification-recorder --log FILE [--click | --hold]\n");
    return 2;
  }
  Notifications notifications(args.at(logAt + 1), args.contains(QStringLiteral("--click")),
                              args.contains(QStringLiteral("--hold")));
  Control control(&notifications);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
  bus.registerObject(QStringLiteral("/Recorder"), &control, QDBusConnection::ExportAllSlots);
  if (!bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "cannot own org.freedesktop.Notifications: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "notification_recorder_main.moc"
