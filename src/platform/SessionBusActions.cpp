/*
 * Puts four methods on the desktop's session bus and turns each incoming call into the matching
 * signal of the base class. ConnectAhead may open Qt's shared connection early on a thread; Offer
 * waits for that thread, then exports the object and claims the name. FOffered records that both
 * succeeded, and the destructor withdraws them only then.
 */
#include "platform/SessionBusActions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString TSessionBusActions::ServiceName = u"io.github.quillory.Quillory"_s;
const QString TSessionBusActions::ObjectPath = u"/io/github/quillory/Quillory"_s;

namespace {

// Without an address the bus library would launch a bus of its own for the
// display, which outlives the program.
bool SessionBusKnown()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        || (!runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(u"bus"_s)));
}

} // namespace

TSessionBusActions::~TSessionBusActions()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    if (FConnector.joinable())
        FConnector.join();
    if (!FOffered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ObjectPath);
    bus.unregisterService(ServiceName);
}

void TSessionBusActions::ConnectAhead()
{
    if (FConnector.joinable() || FOffered || !SessionBusKnown())
        return;
    // The connection is the process's one, kept by Qt once made.
    FConnector = std::thread([] { QDBusConnection::sessionBus(); });
}

bool TSessionBusActions::Offer(QString *error)
{
    if (FOffered)
        return true;
    if (FConnector.joinable())
        FConnector.join();
    if (!SessionBusKnown()) {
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
    // The object goes up before the name, so a program that sees the name appear can already call
    // the methods.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        if (error)
            *error = u"Cannot offer %1 on the session bus"_s.arg(ObjectPath);
        return false;
    }
    if (!bus.registerService(ServiceName)) {
        // Without the name the object is withdrawn again, so FOffered stays false with nothing
        // left exported, and a later Offer can start afresh.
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

void TSessionBusActions::TranslateSelection()
{
    Q_EMIT translateSelectionRequested();
}

void TSessionBusActions::ReplaceSelection()
{
    Q_EMIT replaceSelectionRequested();
}
