// vexmoor-tray-watcher
//
// A tray host for tests: owns org.kde.StatusNotifierWatcher on the session
// bus, says a host is registered (so that Qt's tray speaks
// StatusNotifierItem to it), prints "ready" once it owns the name, then one
// line "item SERVICE" for each item registered, in order.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

class Watcher final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
  QStringList items() const { return m_items; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString &service) {
    // An item may give its object path instead of a name: the caller is the service then.
    const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
    m_items.append(name);
    std::printf("item %s\n", qPrintable(name));
    std::fflush(stdout);
    Q_EMIT StatusNotifierItemRegistered(name);
  }
  void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString &service);
  void StatusNotifierItemUnregistered(const QString &service);
  void StatusNotifierHostRegistered();

private:
  QStringList m_items;
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                         QDBusConnection::ExportAllProperties);
  if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "tray_watcher_main.moc"
