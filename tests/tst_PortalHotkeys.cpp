/*
 * Runs the portal-backed global hotkeys against a fake desktop portal on a private message bus, so
 * that no real desktop is needed. The fake lives on its own connection and thread: it takes a
 * method call, returns a request path at once, and sends the outcome later as a signal from that
 * path. The test thread reads what the fake recorded through getters that take a mutex, and plays
 * the user by having it send signals. Because both sides run at the same time, effects are awaited
 * with the QTRY macros, and plain comparisons follow once a wait has shown that the exchange got
 * that far.
 */
#include "platform/HotkeyText.h"
#include "platform/gui/PortalGlobalHotkeys.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// One shortcut as it travels on the bus: an id and a map of named properties. The stream operators
// below fix its wire form, so the order of the two fields there has to match what the receiver
// expects.
struct TShortcut
{
    QString Id;
    QVariantMap Properties;
};

// The begin and end calls make the two fields one D-Bus structure. Without them they would be
// written as two separate values, and a list of shortcuts would have another signature.
QDBusArgument &operator<<(QDBusArgument &argument, const TShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.Id << shortcut.Properties;
    argument.endStructure();
    return argument;
}

// The mirror of the operator above; registering the type with Qt's D-Bus needs both directions,
// even though the fake itself unpacks incoming shortcuts by hand in Take.
const QDBusArgument &operator>>(const QDBusArgument &argument, TShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.Id >> shortcut.Properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Has to stand at global scope, so the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(TShortcut)

namespace {

const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;

// The desktop portal's global shortcuts as KDE offers them, on a session bus
// of the test's own: sessions are created and answered through request
// objects, shortcuts are bound, and a press is said by a signal. It answers
// on a thread of its own, as the portal would from its own process. Like KDE
// 5.27 it may bind only the shortcuts given at the session's creation and
// answer BindShortcuts by opening its settings (counted here); like later
// versions it may bind only through BindShortcuts.
class TFakePortal final : public QDBusVirtualObject
{
public:
    TFakePortal(const QDBusConnection &bus, bool bindsAtCreation)
        : FBus(bus)
        , FBindsAtCreation(bindsAtCreation)
    { }

    // Shortcut id: preferred trigger.
    QMap<QString, QString> Triggers() const
    {
        // Called from the test's thread while the portal's thread may be changing the map, so a
        // copy is returned under the lock. The other getters lock for the same reason.
        QMutexLocker lock(&FMutex);
        return FTriggers;
    }
    int Closed() const
    {
        QMutexLocker lock(&FMutex);
        return FClosed;
    }
    int Created() const
    {
        QMutexLocker lock(&FMutex);
        return FCreated;
    }
    int BindCalls() const
    {
        QMutexLocker lock(&FMutex);
        return FBindCalls;
    }
    QString Session() const
    {
        QMutexLocker lock(&FMutex);
        return FSession;
    }

    // An empty description is enough here: calls reach handleMessage without being checked against
    // one.
    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Held for the whole message. Take, Held and Answer are called under it and must not lock
        // again, as a QMutex is not recursive.
        QMutexLocker lock(&FMutex);
        const QString member = message.member();
        // A property read gets the same reply whichever property is asked for: an unsigned 1
        // wrapped in a variant. It is a plain reply, with no request object and no later signal.
        if (member == u"Get"_s) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        // Turns the caller's unique bus name into a path element, which may hold neither colon nor
        // dot: ":1.42" becomes "1_42".
        QString sender = message.service();
        sender.remove(0, 1).replace(u'.', u'_');
        // The options are taken from the end of the argument list because the calls have different
        // numbers of arguments before them. A call without arguments gets an empty map, since
        // constLast may not be used on an empty list.
        const QVariantMap options = message.arguments().isEmpty()
            ? QVariantMap()
            : qdbus_cast<QVariantMap>(message.arguments().constLast());
        // Built from the caller's name and the token the caller chose, so the caller can work out
        // the path itself and listen there before it makes the call.
        const QString request =
            u"%1/request/%2/%3"_s.arg(PortalPath, sender, options.value(u"handle_token"_s).toString());
        if (member == u"CreateSession"_s) {
            ++FCreated;
            // The session's path follows from the caller and its token alone. A caller that reuses
            // its token gets the same path again, which boundAndPressed relies on when it compares
            // sessions.
            FSession = u"%1/session/%2/%3"_s.arg(
                PortalPath, sender, options.value(u"session_handle_token"_s).toString());
            // A new session starts with nothing bound, so shortcuts of the one before cannot be
            // mistaken for newly bound ones.
            FTriggers.clear();
            if (FBindsAtCreation)
                Take(options.value(u"shortcuts"_s).value<QDBusArgument>());
            Answer(message, connection, request, {{u"session_handle"_s, FSession}});
            return true;
        }
        if (member == u"ListShortcuts"_s) {
            Answer(message, connection, request, {{u"shortcuts"_s, QVariant::fromValue(Held())}});
            return true;
        }
        if (member == u"BindShortcuts"_s) {
            ++FBindCalls;
            // Argument 1 is the list of shortcuts. A portal that binds at creation ignores it and
            // answers with what it already holds; the call is counted either way.
            if (!FBindsAtCreation)
                Take(message.arguments().at(1).value<QDBusArgument>());
            Answer(message, connection, request, {{u"shortcuts"_s, QVariant::fromValue(Held())}});
            return true;
        }
        if (member == u"Close"_s) {
            // Only the counter changes: the triggers and the session path stay readable until the
            // next CreateSession replaces them.
            ++FClosed;
            connection.send(message.createReply());
            return true;
        }
        // Tells Qt the message was not handled here, so that the caller gets an error reply
        // instead of waiting for one that does not come.
        return false;
    }

    // Runs on the test's thread and sends straight over the connection. The signal carries the
    // current session's path, so it is meant for whoever holds that session.
    void Press(const QString &shortcut)
    {
        QMutexLocker lock(&FMutex);
        QDBusMessage activated = QDBusMessage::createSignal(
            PortalPath, u"org.freedesktop.portal.GlobalShortcuts"_s, u"Activated"_s);
        activated << QVariant::fromValue(QDBusObjectPath(FSession)) << shortcut << qulonglong(0)
                  << QVariantMap();
        FBus.send(activated);
    }

    // The user binds another key in the desktop's settings.
    void Rebound(const QString &shortcut, const QString &trigger)
    {
        // The map is changed before the signal is built, as the signal carries the full list from
        // Held and not just the changed shortcut.
        QMutexLocker lock(&FMutex);
        FTriggers.insert(shortcut, trigger);
        QDBusMessage changed = QDBusMessage::createSignal(
            PortalPath, u"org.freedesktop.portal.GlobalShortcuts"_s, u"ShortcutsChanged"_s);
        changed << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariant::fromValue(Held());
        FBus.send(changed);
    }

private:
    // Reads the list of structures field by field and adds it to the triggers; the caller holds
    // the lock. A repeated id keeps its last trigger, and a missing preferred_trigger is stored as
    // an empty string.
    void Take(const QDBusArgument &shortcuts)
    {
        shortcuts.beginArray();
        while (!shortcuts.atEnd()) {
            QString id;
            QVariantMap properties;
            shortcuts.beginStructure();
            shortcuts >> id >> properties;
            shortcuts.endStructure();
            FTriggers.insert(id, properties.value(u"preferred_trigger"_s).toString());
        }
        shortcuts.endArray();
    }

    // The description is deliberately not the trigger itself: "CTRL+ALT+t" is reported as "Keys
    // CTRL+ALT+t", so a test can tell the portal's wording from the text the program sent.
    QList<TShortcut> Held() const
    {
        QList<TShortcut> held;
        for (auto it = FTriggers.cbegin(); it != FTriggers.cend(); ++it)
            held.append({it.key(), {{u"trigger_description"_s, u"Keys %1"_s.arg(it.value())}}});
        return held;
    }

    // Answers in two steps: the reply names the request object, and 10 ms later its Response
    // signal brings code 0 and the results. The delay keeps the signal behind the reply. The
    // lambda holds copies of the connection and the message, so it needs nothing of this object
    // when it fires.
    void Answer(const QDBusMessage &message, const QDBusConnection &connection, const QString &request,
        const QVariantMap &results)
    {
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response =
            QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        response << 0u << results;
        QTimer::singleShot(10, [bus = FBus, response]() mutable { bus.send(response); });
    }

    QDBusConnection FBus;
    const bool FBindsAtCreation;
    // Guards the triggers, the session path and the three counters, which both threads use. It is
    // mutable so that the const getters can lock it.
    mutable QMutex FMutex;
    QMap<QString, QString> FTriggers;
    QString FSession;
    int FClosed = 0;
    int FCreated = 0;
    int FBindCalls = 0;
};

} // namespace

// Hotkeys where no program may grab keys: the portal binds them.
class TestPortalHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void triggers_data();
    void triggers();
    void notOfferedWithoutPortal();
    void boundAndPressed_data();
    void boundAndPressed();
    void portalStartedAgainBindsAgain();

private:
    TPrivateSessionBus FBus;
    QString FAddress;
};

namespace {

// The fake portal on a connection and thread of its own, owning the
// portal's name for as long as it lives.
class TRunningPortal
{
public:
    // The order matters: the object is registered and its thread is running before the name is
    // claimed, so a client that sees the name appear finds something that answers. SubPath also
    // routes calls on paths below the portal's, such as Close on a session, to the same object.
    TRunningPortal(const QString &address, const QString &name, bool bindsAtCreation)
        : FName(name)
        , FConnection(QDBusConnection::connectToBus(address, name))
        , FPortal(FConnection, bindsAtCreation)
    {
        FConnection.registerVirtualObject(PortalPath, &FPortal, QDBusConnection::SubPath);
        FPortal.moveToThread(&FThread);
        FThread.start();
        FOwned = FConnection.registerService(u"org.freedesktop.portal.Desktop"_s);
    }
    // The name is given up first, so that clients see the portal leave, then the object is taken
    // off the bus. The thread has to be finished before the members are destroyed, because FPortal
    // lives on it.
    ~TRunningPortal()
    {
        FConnection.unregisterService(u"org.freedesktop.portal.Desktop"_s);
        FConnection.unregisterObject(PortalPath, QDBusConnection::UnregisterTree);
        FThread.quit();
        FThread.wait();
        QDBusConnection::disconnectFromBus(FName);
    }
    // False when the bus refused the name; the tests check it first, since nothing after it would
    // mean anything.
    bool Owned() const { return FOwned; }
    TFakePortal &Portal() { return FPortal; }

private:
    QString FName;
    // Declared before FPortal, which copies it during construction.
    QDBusConnection FConnection;
    QThread FThread;
    TFakePortal FPortal;
    bool FOwned = false;
};

} // namespace

void TestPortalHotkeys::initTestCase()
{
    // A skip here skips the remaining tests too, as they depend on the bus started below.
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QSKIP("needs dbus-daemon");
    // Both the structure and its list have to be registered before a message carries them.
    qDBusRegisterMetaType<TShortcut>();
    qDBusRegisterMetaType<QList<TShortcut>>();
    QVERIFY(FBus.Start());
    FAddress = FBus.Address();
}

void TestPortalHotkeys::triggers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trigger");
    // A letter is expected in lower case ("T" gives "t"), while function keys keep their capital
    // and "Page Up" gets an underscore.
    QTest::newRow("letter") << u"Ctrl + Alt + T"_s << u"CTRL+ALT+t"_s;
    QTest::newRow("function key") << u"Shift + F5"_s << u"SHIFT+F5"_s;
    QTest::newRow("page up") << u"Ctrl + Shift + Page Up"_s << u"CTRL+SHIFT+Page_Up"_s;
    QTest::newRow("digit") << u"Ctrl + Alt + 7"_s << u"CTRL+ALT+7"_s;
}

void TestPortalHotkeys::triggers()
{
    QFETCH(QString, text);
    QFETCH(QString, trigger);
    QCOMPARE(TPortalGlobalHotkeys::Trigger(HotkeyCombination(ParseHotkeyText(text))), trigger);
}

void TestPortalHotkeys::notOfferedWithoutPortal()
{
    TPortalGlobalHotkeys hotkeys;
    // Polled, so that the answer may still change after construction, when it becomes known that
    // nobody owns the portal's name.
    QTRY_VERIFY(!hotkeys.IsAvailable());
    QCOMPARE(hotkeys.Register(HOTKEY_ID_SHOW, HotkeyCombination(ParseHotkeyText(u"Ctrl + Shift + F9"_s))),
        TGlobalHotkeys::TResult::Unavailable);
}

void TestPortalHotkeys::boundAndPressed_data()
{
    QTest::addColumn<bool>("bindsAtCreation");
    // The number of BindShortcuts calls after the first binding and after
    // a change: none where the session holds the shortcuts from its start.
    QTest::addColumn<int>("bindCalls");
    QTest::newRow("binds at creation (KDE 5.27)") << true << 0;
    QTest::newRow("binds when asked (later KDE)") << false << 1;
}

void TestPortalHotkeys::boundAndPressed()
{
    QFETCH(bool, bindsAtCreation);
    QFETCH(int, bindCalls);
    // Declared before the hotkeys, so the portal is still there to receive their Close when they
    // are destroyed.
    TRunningPortal running(FAddress, u"portal"_s, bindsAtCreation);
    QVERIFY(running.Owned());
    TFakePortal &portal = running.Portal();

    // Keys asked for before the portal answered are bound once it has.
    auto hotkeys = std::make_unique<TPortalGlobalHotkeys>();
    QVERIFY(hotkeys->IsAvailable());
    QSignalSpy fired(hotkeys.get(), &TGlobalHotkeys::activated);
    QSignalSpy told(hotkeys.get(), &TGlobalHotkeys::triggersChanged);
    QCOMPARE(hotkeys->Register(HOTKEY_ID_SHOW, HotkeyCombination(ParseHotkeyText(u"Ctrl + Shift + F9"_s))),
        TGlobalHotkeys::TResult::Registered);
    QCOMPARE(hotkeys->Register(HOTKEY_ID_TRANS, HotkeyCombination(ParseHotkeyText(u"Ctrl + Alt + T"_s))),
        TGlobalHotkeys::TResult::Registered);
    // Two registrations in a row must end in one session holding both shortcuts, which the Created
    // count of 1 below confirms.
    QTRY_COMPARE(portal.Triggers().size(), 2);
    QCOMPARE(portal.Triggers().value(u"show-hide"_s), u"CTRL+SHIFT+F9"_s);
    QCOMPARE(portal.Triggers().value(u"translate"_s), u"CTRL+ALT+t"_s);
    QCOMPARE(portal.Created(), 1);
    // The desktop's words for the keys it bound are kept.
    QTRY_COMPARE(hotkeys->TriggerDescription(HOTKEY_ID_TRANS), u"Keys CTRL+ALT+t"_s);
    QVERIFY(!told.isEmpty());
    QCOMPARE(portal.BindCalls(), bindCalls);
    const QString session = portal.Session();
    QVERIFY2(session.endsWith(u'/' + TPortalGlobalHotkeys::SessionToken()), qPrintable(session));

    portal.Press(u"translate"_s);
    QTRY_COMPARE(fired.count(), 1);
    QCOMPARE(fired.first().first().toInt(), HOTKEY_ID_TRANS);

    // The user binds another key in the desktop's settings.
    told.clear();
    portal.Rebound(u"show-hide"_s, u"META+s"_s);
    QTRY_COMPARE(hotkeys->TriggerDescription(HOTKEY_ID_SHOW), u"Keys META+s"_s);
    QCOMPARE(told.count(), 1);

    // A change makes the session anew, under the same token; the old one is
    // closed first.
    hotkeys->Unregister(HOTKEY_ID_SHOW);
    QTRY_COMPARE(portal.Triggers().size(), 1);
    QCOMPARE(portal.Closed(), 1);
    QCOMPARE(portal.Created(), 2);
    QCOMPARE(portal.Session(), session);
    QTRY_COMPARE(hotkeys->TriggerDescription(HOTKEY_ID_TRANS), u"Keys CTRL+ALT+t"_s);
    // An id that is no longer registered has no description, rather than its last one.
    QCOMPARE(hotkeys->TriggerDescription(HOTKEY_ID_SHOW), QString());
    portal.Press(u"translate"_s);
    QTRY_COMPARE(fired.count(), 2);
    // The rebuilt session binds once more where binding is asked for: 2 calls in all for later
    // KDE, still 0 for binding at creation.
    QTRY_COMPARE(portal.BindCalls(), 2 * bindCalls);

    // The next start of the program has the same session token as well.
    hotkeys.reset();
    QTRY_COMPARE(portal.Closed(), 2);
    TPortalGlobalHotkeys again;
    again.Register(HOTKEY_ID_TRANS, HotkeyCombination(ParseHotkeyText(u"Ctrl + Alt + T"_s)));
    QTRY_COMPARE(portal.Created(), 3);
    QCOMPARE(portal.Session(), session);
}

// A portal that ends and starts again knows nothing of the program's
// session: the shortcuts are bound anew with the new one.
void TestPortalHotkeys::portalStartedAgainBindsAgain()
{
    auto first = std::make_unique<TRunningPortal>(FAddress, u"first"_s, true);
    QVERIFY(first->Owned());
    // Outlives the first portal on purpose: the same object has to notice the loss and bind again
    // without a new Register.
    TPortalGlobalHotkeys hotkeys;
    QSignalSpy fired(&hotkeys, &TGlobalHotkeys::activated);
    hotkeys.Register(HOTKEY_ID_SHOW, HotkeyCombination(ParseHotkeyText(u"Ctrl + Shift + F9"_s)));
    QTRY_COMPARE(first->Portal().Triggers().size(), 1);
    QTRY_COMPARE(hotkeys.TriggerDescription(HOTKEY_ID_SHOW), u"Keys CTRL+SHIFT+F9"_s);

    first.reset();
    // Waits until the loss has been noticed before the second portal starts; the later check for
    // the same description could otherwise pass on the old value.
    QTRY_COMPARE(hotkeys.TriggerDescription(HOTKEY_ID_SHOW), QString());
    TRunningPortal second(FAddress, u"second"_s, true);
    QVERIFY(second.Owned());
    QTRY_COMPARE(second.Portal().Triggers().value(u"show-hide"_s), u"CTRL+SHIFT+F9"_s);
    QTRY_COMPARE(hotkeys.TriggerDescription(HOTKEY_ID_SHOW), u"Keys CTRL+SHIFT+F9"_s);
    second.Portal().Press(u"show-hide"_s);
    QTRY_COMPARE(fired.count(), 1);
}

QTEST_MAIN(TestPortalHotkeys)
#include "tst_PortalHotkeys.moc"
