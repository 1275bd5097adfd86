#include "platform/HotkeyText.h"
#include "platform/gui/PortalGlobalHotkeys.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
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

const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;

// The desktop portal's global shortcuts as KDE offers them, on a session bus
// of the test's own: sessions are created and answered through request
// objects, shortcuts are bound, and a press is said by a signal. It answers
// on a thread of its own, as the portal would from its own process.
class TFakePortal final : public QDBusVirtualObject
{
public:
    explicit TFakePortal(const QDBusConnection &bus)
        : FBus(bus)
    { }

    // Shortcut id: preferred trigger.
    QMap<QString, QString> Triggers() const
    {
        QMutexLocker lock(&FMutex);
        return FTriggers;
    }
    int Closed() const
    {
        QMutexLocker lock(&FMutex);
        return FClosed;
    }

    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker lock(&FMutex);
        const QString member = message.member();
        if (member == u"Get"_s) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        QString sender = message.service();
        sender.remove(0, 1).replace(u'.', u'_');
        if (member == u"CreateSession"_s) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(0));
            const QString token = options.value(u"handle_token"_s).toString();
            const QString request = u"%1/request/%2/%3"_s.arg(PortalPath, sender, token);
            FSession = u"%1/session/%2/%3"_s.arg(
                PortalPath, sender, options.value(u"session_handle_token"_s).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QDBusMessage response =
                QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
            response << 0u << QVariantMap {{u"session_handle"_s, FSession}};
            QTimer::singleShot(10, [bus = FBus, response]() mutable { bus.send(response); });
            return true;
        }
        if (member == u"BindShortcuts"_s) {
            FTriggers.clear();
            const QDBusArgument shortcuts = message.arguments().at(1).value<QDBusArgument>();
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
            connection.send(
                message.createReply(QVariant::fromValue(QDBusObjectPath(PortalPath + u"/request/x"_s))));
            return true;
        }
        if (member == u"Close"_s) {
            ++FClosed;
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    void Press(const QString &shortcut)
    {
        QMutexLocker lock(&FMutex);
        QDBusMessage activated = QDBusMessage::createSignal(
            PortalPath, u"org.freedesktop.portal.GlobalShortcuts"_s, u"Activated"_s);
        activated << QVariant::fromValue(QDBusObjectPath(FSession)) << shortcut << qulonglong(0)
                  << QVariantMap();
        FBus.send(activated);
    }

private:
    QDBusConnection FBus;
    mutable QMutex FMutex;
    QMap<QString, QString> FTriggers;
    QString FSession;
    int FClosed = 0;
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
    void boundAndPressed();

private:
    TPrivateSessionBus FBus;
    QString FAddress;
};

void TestPortalHotkeys::initTestCase()
{
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QSKIP("needs dbus-daemon");
    QVERIFY(FBus.Start());
    FAddress = FBus.Address();
}

void TestPortalHotkeys::triggers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trigger");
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
    QTRY_VERIFY(!hotkeys.IsAvailable());
    QCOMPARE(hotkeys.Register(HOTKEY_ID_SHOW, HotkeyCombination(ParseHotkeyText(u"Ctrl + Shift + F9"_s))),
        TGlobalHotkeys::TResult::Unavailable);
}

void TestPortalHotkeys::boundAndPressed()
{
    QDBusConnection portalBus = QDBusConnection::connectToBus(FAddress, u"portal"_s);
    QVERIFY(portalBus.isConnected());
    QThread portalThread;
    TFakePortal portal(portalBus);
    QVERIFY(portalBus.registerVirtualObject(PortalPath, &portal, QDBusConnection::SubPath));
    portal.moveToThread(&portalThread);
    portalThread.start();
    const auto stop = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));

    // Keys asked for before the portal answered are bound once it has.
    TPortalGlobalHotkeys hotkeys;
    QVERIFY(hotkeys.IsAvailable());
    QSignalSpy fired(&hotkeys, &TGlobalHotkeys::activated);
    QCOMPARE(hotkeys.Register(HOTKEY_ID_SHOW, HotkeyCombination(ParseHotkeyText(u"Ctrl + Shift + F9"_s))),
        TGlobalHotkeys::TResult::Registered);
    QCOMPARE(hotkeys.Register(HOTKEY_ID_TRANS, HotkeyCombination(ParseHotkeyText(u"Ctrl + Alt + T"_s))),
        TGlobalHotkeys::TResult::Registered);
    QTRY_COMPARE(portal.Triggers().size(), 2);
    QCOMPARE(portal.Triggers().value(u"show-hide"_s), u"CTRL+SHIFT+F9"_s);
    QCOMPARE(portal.Triggers().value(u"translate"_s), u"CTRL+ALT+t"_s);

    portal.Press(u"translate"_s);
    QTRY_COMPARE(fired.count(), 1);
    QCOMPARE(fired.first().first().toInt(), HOTKEY_ID_TRANS);

    // A change binds anew in a session of its own; the old one is closed.
    hotkeys.Unregister(HOTKEY_ID_SHOW);
    QTRY_COMPARE(portal.Triggers().size(), 1);
    QCOMPARE(portal.Closed(), 1);
    portal.Press(u"translate"_s);
    QTRY_COMPARE(fired.count(), 2);

    portalBus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
    portalBus.unregisterObject(PortalPath, QDBusConnection::UnregisterTree);
}

QTEST_MAIN(TestPortalHotkeys)
#include "tst_PortalHotkeys.moc"
