// A desktop's tray for the Wayland tests, in a process of its own: the
// watcher of StatusNotifierItems with a host registered, as a panel keeps
// it (KWin alone has none). Qt asks it synchronously when it first looks for
// a tray, so it must not live in the process that asks. It says "ready" on
// standard output once it holds its name, and runs until it is killed.
//
//   tray-watcher

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QStringList>

#include <iostream>

using namespace Qt::StringLiterals;

class TTrayWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
    using QObject::QObject;
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const { return FItems; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        FItems.append(service);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList FItems;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TTrayWatcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(u"/StatusNotifierWatcher"_s, &watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(u"org.kde.StatusNotifierWatcher"_s)) {
        std::cerr << "tray-watcher: " << qPrintable(bus.lastError().message()) << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    return app.exec();
}

#include "TrayWatcher.moc"
