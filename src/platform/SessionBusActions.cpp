#include "platform/SessionBusActions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString TSessionBusActions::ServiceName = u"io.github.quillory.Quillory"_s;
const QString TSessionBusActions::ObjectPath = u"/io/github/quillory/Quillory"_s;

TSessionBusActions::~TSessionBusActions()
{
    if (!FOffered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ObjectPath);
    bus.unregisterService(ServiceName);
}

bool TSessionBusActions::Offer(QString *error)
{
    if (FOffered)
        return true;
    // Without an address the bus library would launch a bus of its own for
    // the display, which outlives the program.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(QDir(runtime).filePath(u"bus"_s)))) {
        if (error)
            *error = u"No session bus"_s;
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = u"No session bus: %1"_s.arg(bus.lastError().message());
        return false;
    }
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        if (error)
            *error = u"Cannot offer %1 on the session bus"_s.arg(ObjectPath);
        return false;
    }
    if (!bus.registerService(ServiceName)) {
        bus.unregisterObject(ObjectPath);
        if (error)
            *error = u"%1 is already taken on the session bus"_s.arg(ServiceName);
        return false;
    }
    FOffered = true;
    return true;
}

void TSessionBusActions::ShowHide()
{
    Q_EMIT showHideRequested();
}

void TSessionBusActions::Translate()
{
    Q_EMIT translateRequested();
}
