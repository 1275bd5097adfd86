#include "platform/gui/PortalGlobalHotkeys.h"

#include "platform/HotkeyText.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QKeySequence>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString PortalService = u"org.freedesktop.portal.Desktop"_s;
const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString ShortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString RequestInterface = u"org.freedesktop.portal.Request"_s;

struct TPortalShortcut
{
    QString Id;
    QVariantMap Properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const TPortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.Id << shortcut.Properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TPortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.Id >> shortcut.Properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(TPortalShortcut)

namespace {

// The names the desktop shows for the program's two hotkeys.
QString ShortcutId(int id)
{
    if (id == HOTKEY_ID_SHOW)
        return u"show-hide"_s;
    if (id == HOTKEY_ID_TRANS)
        return u"translate"_s;
    return u"hotkey-%1"_s.arg(id);
}

QString ShortcutDescription(int id)
{
    if (id == HOTKEY_ID_SHOW)
        return u"Show or hide Quillory"_s;
    if (id == HOTKEY_ID_TRANS)
        return u"Translate with Quillory"_s;
    return u"Quillory hotkey %1"_s.arg(id);
}

} // namespace

QString TPortalGlobalHotkeys::Trigger(QKeyCombination combination)
{
    QString trigger;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        trigger += u"CTRL+"_s;
    if (modifiers & Qt::AltModifier)
        trigger += u"ALT+"_s;
    if (modifiers & Qt::ShiftModifier)
        trigger += u"SHIFT+"_s;
    const Qt::Key key = combination.key();
    QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = name.toLower();
    else if (key == Qt::Key_PageUp)
        name = u"Page_Up"_s;
    else if (key == Qt::Key_PageDown)
        name = u"Page_Down"_s;
    else if (key == Qt::Key_CapsLock)
        name = u"Caps_Lock"_s;
    else if (key == Qt::Key_NumLock)
        name = u"Num_Lock"_s;
    else if (key == Qt::Key_ScrollLock)
        name = u"Scroll_Lock"_s;
    return trigger + name;
}

TPortalGlobalHotkeys::TPortalGlobalHotkeys(QObject *parent)
    : TGlobalHotkeys(parent)
{
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
    AskForPortal();
    QDBusConnection::sessionBus().connect(PortalService, PortalPath, ShortcutsInterface, u"Activated"_s, this,
        SLOT(ShortcutActivated(QDBusMessage)));
}

// Whether the session bus has a portal with global shortcuts: asked once,
// without waiting, and without starting a portal that does not run. Until it
// answers, the keys asked for wait to be bound.
void TPortalGlobalHotkeys::AskForPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !bus.isConnected()) {
        FPortal = TPortal::Absent;
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalService, PortalPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get.setAutoStartService(false);
    get << ShortcutsInterface << u"version"_s;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        FPortal = answer->isError() ? TPortal::Absent : TPortal::Offered;
        if (FPortal == TPortal::Offered && !FWanted.isEmpty())
            Rebind();
    });
}

TPortalGlobalHotkeys::~TPortalGlobalHotkeys()
{
    CloseSession();
}

TGlobalHotkeys::TResult TPortalGlobalHotkeys::DoRegister(int id, QKeyCombination combination)
{
    FWanted.insert(id, combination);
    Rebind();
    return TResult::Registered;
}

void TPortalGlobalHotkeys::DoUnregister(int id)
{
    FWanted.remove(id);
    Rebind();
}

QString TPortalGlobalHotkeys::RequestPath(const QString &token) const
{
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
}

// The shortcuts of a session are bound once: every change makes a new
// session. Changes in one turn of the event loop make one.
void TPortalGlobalHotkeys::Rebind()
{
    if (FRebindQueued || FPortal != TPortal::Offered)
        return;
    FRebindQueued = true;
    QTimer::singleShot(0, this, [this] {
        FRebindQueued = false;
        CloseSession();
        if (FWanted.isEmpty())
            return;
        const QString token = u"quillory%1"_s.arg(++FTokens);
        FPendingRequest = RequestPath(token);
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(PortalService, FPendingRequest, RequestInterface, u"Response"_s, this,
            SLOT(SessionCreated(uint, QVariantMap)));
        QDBusMessage create =
            QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, u"CreateSession"_s);
        create << QVariantMap {{u"handle_token"_s, token}, {u"session_handle_token"_s, token}};
        bus.asyncCall(create);
    });
}

void TPortalGlobalHotkeys::SessionCreated(uint response, const QVariantMap &results)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(PortalService, FPendingRequest, RequestInterface, u"Response"_s, this,
        SLOT(SessionCreated(uint, QVariantMap)));
    FPendingRequest.clear();
    if (response != 0)
        return;
    const QVariant handle = results.value(u"session_handle"_s);
    FSession = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
        ? handle.value<QDBusObjectPath>().path()
        : handle.toString();
    if (FSession.isEmpty())
        return;
    QList<TPortalShortcut> shortcuts;
    for (auto it = FWanted.cbegin(); it != FWanted.cend(); ++it)
        shortcuts.append({ShortcutId(it.key()),
            {{u"description"_s, ShortcutDescription(it.key())},
                {u"preferred_trigger"_s, Trigger(it.value())}}});
    QDBusMessage bind =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, u"BindShortcuts"_s);
    bind << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap {{u"handle_token"_s, u"quillorybind%1"_s.arg(++FTokens)}};
    bus.asyncCall(bind);
}

void TPortalGlobalHotkeys::CloseSession()
{
    if (FSession.isEmpty())
        return;
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        PortalService, FSession, u"org.freedesktop.portal.Session"_s, u"Close"_s));
    FSession.clear();
}

// Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
void TPortalGlobalHotkeys::ShortcutActivated(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || FSession.isEmpty()
        || arguments.at(0).value<QDBusObjectPath>().path() != FSession)
        return;
    const QString shortcut = arguments.at(1).toString();
    for (auto it = FWanted.cbegin(); it != FWanted.cend(); ++it)
        if (ShortcutId(it.key()) == shortcut)
            Q_EMIT activated(it.key());
}
