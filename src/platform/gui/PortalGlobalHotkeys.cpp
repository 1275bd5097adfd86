/*
 * Binds hotkeys through the desktop portal over D-Bus, without waiting for answers. DoRegister and
 * DoUnregister change FWanted and call Rebind, which closes the session and asks for a new one;
 * the answers then lead from Create to List and, if a shortcut is missing, to Bind. Each answer
 * arrives in RequestAnswered, which finds its kind in FRequests by the object path of the request.
 * FSession is empty while no session is known, and signals are then ignored. No session is asked
 * for until AskForPortal has found the portal.
 */
#include "platform/gui/PortalGlobalHotkeys.h"

#include "platform/HotkeyText.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QKeySequence>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString PortalService = u"org.freedesktop.portal.Desktop"_s;
const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString ShortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString RequestInterface = u"org.freedesktop.portal.Request"_s;

// One shortcut as the portal sends and takes it, (sa{sv}) in D-Bus terms. D-Bus structures carry
// no field names, so both stream operators must keep this order.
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

// The macro specializes a Qt template and so has to stand outside the unnamed namespaces.
// QVariant::fromValue needs it for the lists sent below.
Q_DECLARE_METATYPE(TPortalShortcut)

namespace {

// The names and descriptions the desktop shows for the program's hotkeys.
struct TShortcutName
{
    int Id;
    // Views of string literals, which live as long as the program and let the table be constexpr.
    QStringView Name;
    QStringView Description;
};

// The portal knows a shortcut by its Name, and ShortcutActivated finds the id through it, so the
// names must stay distinct. After a rename, a binding the desktop kept under the old name no
// longer counts as held in Listed.
constexpr TShortcutName ShortcutNames[] = {
    {HOTKEY_ID_SHOW, u"show-hide", u"Show or hide Quillory"},
    {HOTKEY_ID_TRANS, u"translate", u"Translate with Quillory"},
    {HOTKEY_ID_SEL, u"translate-selection", u"Translate the selection with Quillory"},
    {HOTKEY_ID_REPLACE, u"replace-selection", u"Replace the selection with its translation"},
    {HOTKEY_ID_OCR, u"translate-screen-area", u"Translate a screen area with Quillory"},
};

const TShortcutName *FindShortcutName(int id)
{
    for (const TShortcutName &name : ShortcutNames)
        if (name.Id == id)
            return &name;
    return nullptr;
}

// An id without a row gets a name made from its number, so it too can be told apart when its
// shortcut is pressed.
QString ShortcutId(int id)
{
    const TShortcutName *name = FindShortcutName(id);
    return name ? name->Name.toString() : u"hotkey-%1"_s.arg(id);
}

QString ShortcutDescription(int id)
{
    const TShortcutName *name = FindShortcutName(id);
    return name ? name->Description.toString() : u"Quillory hotkey %1"_s.arg(id);
}

} // namespace

// Writes the modifiers in capitals, each followed by a plus, then the key's name: Ctrl+Alt+T gives
// CTRL+ALT+t, and Shift with Page Up gives SHIFT+Page_Up. The order of the modifiers is fixed.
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

QString TPortalGlobalHotkeys::SessionToken()
{
    return u"quillory"_s;
}

TPortalGlobalHotkeys::TPortalGlobalHotkeys(QObject *parent)
    : TGlobalHotkeys(parent)
{
    // QtDBus can write and read these types only once they are registered, so this comes before
    // any call that carries shortcuts.
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
    // Sets Absent at once when there is no session bus; then there are no signals to listen for
    // either.
    AskForPortal();
    if (FPortal == TPortal::Absent)
        return;
    // The slots take the raw message, so they check the arguments themselves.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(PortalService, PortalPath, ShortcutsInterface, u"Activated"_s, this,
        SLOT(ShortcutActivated(QDBusMessage)));
    bus.connect(PortalService, PortalPath, ShortcutsInterface, u"ShortcutsChanged"_s, this,
        SLOT(ShortcutsChanged(QDBusMessage)));
    // A portal that ends takes its sessions with it; one that starts (again)
    // is asked anew.
    FOwnerWatcher =
        new QDBusServiceWatcher(PortalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FOwnerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &owner) { PortalOwnerChanged(owner); });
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
    // The version property serves as the probe: a portal without this interface answers with an
    // error, and a missing service or 5 seconds without an answer count as an error too.
    get << ShortcutsInterface << u"version"_s;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        FPortal = answer->isError() ? TPortal::Absent : TPortal::Offered;
        // Rebind does nothing while the portal is still being asked, so keys registered in the
        // meantime only stand in FWanted and are bound from here.
        if (FPortal == TPortal::Offered && !FWanted.isEmpty())
            Rebind();
        // Asking counted as offered: only the portal's absence is news.
        if (FPortal == TPortal::Absent)
            Q_EMIT triggersChanged();
    });
}

void TPortalGlobalHotkeys::PortalOwnerChanged(const QString &owner)
{
    // The session and the requests belonged to the portal that left, so they are forgotten and not
    // closed; a late answer finds no entry in FRequests.
    FSession.clear();
    FRequests.clear();
    FDescriptions.clear();
    // An empty owner means the portal has left the bus. FWanted is kept, so the keys are bound
    // again once a new owner has answered.
    if (owner.isEmpty()) {
        Q_EMIT triggersChanged();
        return;
    }
    // Holds back Rebind until the new portal has answered.
    FPortal = TPortal::Asking;
    AskForPortal();
}

TPortalGlobalHotkeys::~TPortalGlobalHotkeys()
{
    CloseSession();
}

QString TPortalGlobalHotkeys::TriggerDescription(int id) const
{
    return FDescriptions.value(ShortcutId(id));
}

TGlobalHotkeys::TResult TPortalGlobalHotkeys::DoRegister(int id, QKeyCombination combination)
{
    // Registered means accepted here, not yet bound: the session is made later, and
    // triggersChanged tells when the desktop has reported its shortcuts.
    FWanted.insert(id, combination);
    Rebind();
    return TResult::Registered;
}

void TPortalGlobalHotkeys::DoUnregister(int id)
{
    FWanted.remove(id);
    FDescriptions.remove(ShortcutId(id));
    // Register drops the old combination first, so changing a key comes through here and through
    // DoRegister; Rebind makes one session of both.
    Rebind();
}

QString TPortalGlobalHotkeys::RequestPath(const QString &token) const
{
    // The portal forms the path of a request from the caller's bus name, without the colon and
    // with underscores for dots. The name :1.42 and the token quillory3 give a path that ends in
    // request/1_42/quillory3.
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
}

namespace {

QList<TPortalShortcut> Shortcuts(const QHash<int, QKeyCombination> &wanted)
{
    QList<TPortalShortcut> shortcuts;
    // The trigger is a wish which the desktop may replace; what it bound comes back as
    // trigger_description.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        shortcuts.append({ShortcutId(it.key()),
            {{u"description"_s, ShortcutDescription(it.key())},
                {u"preferred_trigger"_s, TPortalGlobalHotkeys::Trigger(it.value())}}});
    return shortcuts;
}

} // namespace

// A portal method that answers through a request object: its Response is
// listened for before the call, under a token of its own.
void TPortalGlobalHotkeys::Call(
    TRequest kind, const QString &method, const QList<QVariant> &arguments, QVariantMap options)
{
    // The counter gives each call a token of its own, quillory1 for the first, and with it a path
    // of its own, so several requests can be open at once without mixing up their answers.
    const QString token = u"quillory%1"_s.arg(++FTokens);
    const QString request = RequestPath(token);
    FRequests.insert(request, kind);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(
        PortalService, request, RequestInterface, u"Response"_s, this, SLOT(RequestAnswered(QDBusMessage)));
    options.insert(u"handle_token"_s, token);
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, method);
    QList<QVariant> all = arguments;
    all.append(options);
    call.setArguments(all);
    bus.asyncCall(call);
}

// The shortcuts of a session are given when it is made: every change makes
// the session anew, under the same token. Changes in one turn of the event
// loop make one.
void TPortalGlobalHotkeys::Rebind()
{
    if (FRebindQueued || FPortal != TPortal::Offered)
        return;
    FRebindQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change made from here on queues another run.
        FRebindQueued = false;
        CloseSession();
        // Tested again because the portal may have gone since the timer was set. With no hotkey
        // wanted, closing the old session is all there is to do.
        if (FWanted.isEmpty() || FPortal != TPortal::Offered)
            return;
        Call(TRequest::Create, u"CreateSession"_s, {},
            {{u"session_handle_token"_s, SessionToken()},
                {u"shortcuts"_s, QVariant::fromValue(Shortcuts(FWanted))}});
    });
}

void TPortalGlobalHotkeys::RequestAnswered(const QDBusMessage &message)
{
    // A request answers once, so its listener goes whatever the answer; otherwise one would be
    // left behind by each call.
    QDBusConnection::sessionBus().disconnect(PortalService, message.path(), RequestInterface, u"Response"_s,
        this, SLOT(RequestAnswered(QDBusMessage)));
    const auto found = FRequests.constFind(message.path());
    if (found == FRequests.cend())
        return;
    // Copied out because the erase makes the iterator invalid.
    const TRequest kind = *found;
    FRequests.erase(found);
    const QList<QVariant> arguments = message.arguments();
    // The answer is a code and a map of results. A code other than 0 means the request was
    // cancelled or failed, and the chain ends here with the descriptions unchanged.
    if (arguments.size() < 2 || arguments.at(0).toUInt() != 0)
        return;
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    switch (kind) {
    case TRequest::Create:
        SessionCreated(results);
        break;
    case TRequest::List:
        Listed(results);
        break;
    case TRequest::Bind:
        TakeDescriptions(results.value(u"shortcuts"_s));
        break;
    }
}

// The session may hold the shortcuts already (given at its creation, or
// bound by the user before): asked first, bound only when some are missing.
void TPortalGlobalHotkeys::SessionCreated(const QVariantMap &results)
{
    const QVariant handle = results.value(u"session_handle"_s);
    // The handle is taken as an object path or as a string; either way FSession holds the plain
    // path that later calls and comparisons use.
    FSession = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                   : handle.toString();
    if (FSession.isEmpty())
        return;
    Call(TRequest::List, u"ListShortcuts"_s, {QVariant::fromValue(QDBusObjectPath(FSession))}, {});
}

void TPortalGlobalHotkeys::Listed(const QVariantMap &results)
{
    const QVariant listed = results.value(u"shortcuts"_s);
    // Taken before the check, because no Bind follows when all shortcuts are held, and this is
    // then where triggersChanged comes from.
    TakeDescriptions(listed);
    const QList<TPortalShortcut> held = qdbus_cast<QList<TPortalShortcut>>(listed);
    // Stays true until a wanted hotkey is not among those held. With show-hide and translate
    // wanted and only show-hide held, it turns false and Bind is sent with both.
    bool all = true;
    for (auto it = FWanted.cbegin(); it != FWanted.cend() && all; ++it)
        all = std::any_of(held.cbegin(), held.cend(),
            [id = ShortcutId(it.key())](const TPortalShortcut &shortcut) { return shortcut.Id == id; });
    if (all || FSession.isEmpty())
        return;
    Call(TRequest::Bind, u"BindShortcuts"_s,
        {QVariant::fromValue(QDBusObjectPath(FSession)), QVariant::fromValue(Shortcuts(FWanted)), QString()},
        {});
}

void TPortalGlobalHotkeys::TakeDescriptions(const QVariant &shortcuts)
{
    // No shortcuts entry in the answer: the descriptions known so far stay.
    if (!shortcuts.isValid())
        return;
    // A new table replaces the old one whole, so a shortcut that is no longer reported loses its
    // text.
    QHash<QString, QString> descriptions;
    for (const TPortalShortcut &shortcut : qdbus_cast<QList<TPortalShortcut>>(shortcuts))
        descriptions.insert(shortcut.Id, shortcut.Properties.value(u"trigger_description"_s).toString());
    // Told after every binding, changed or not: the keys work from here on.
    FDescriptions = descriptions;
    Q_EMIT triggersChanged();
}

void TPortalGlobalHotkeys::CloseSession()
{
    if (FSession.isEmpty())
        return;
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        PortalService, FSession, u"org.freedesktop.portal.Session"_s, u"Close"_s));
    // Forgotten without waiting for the reply, so key presses are ignored until the next session
    // is known.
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
    // The portal sends a name and not a number, so the name of each wanted id is formed again and
    // compared: translate leads back to HOTKEY_ID_TRANS. A shortcut that is no longer wanted
    // matches nothing.
    for (auto it = FWanted.cbegin(); it != FWanted.cend(); ++it)
        if (ShortcutId(it.key()) == shortcut)
            Q_EMIT activated(it.key());
}

// ShortcutsChanged(o session_handle, a(sa{sv}) shortcuts): the user bound
// other keys in the desktop's settings.
void TPortalGlobalHotkeys::ShortcutsChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || FSession.isEmpty()
        || arguments.at(0).value<QDBusObjectPath>().path() != FSession)
        return;
    // The signal carries the shortcuts in the same form as the answers to List and Bind, so the
    // same reader takes them.
    TakeDescriptions(arguments.at(1));
}
