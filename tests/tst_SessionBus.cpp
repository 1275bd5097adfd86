/*
 * Puts the remote actions on a private session bus and calls them over a second connection, as
 * another program would. The slots depend on their order: the first needs a process without a bus,
 * initBus then starts one and keeps its address, and the rest skip when that address is empty.
 * Each later slot makes its own actions object, offers it, sends one method call and looks at the
 * reply; actionsAreCalled also counts the signals.
 */
#include "platform/Backends.h"
#include "platform/RemoteActions.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The two hotkey actions on a session bus of the test's own: a private
// dbus-daemon, started here and stopped by its PID.
class TestSessionBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noBusNoLaunch();
    void initBus();
    void actionsAreCalled_data();
    void actionsAreCalled();
    void unknownMethodRefused();

private:
    TPrivateSessionBus FBus;
    QString FAddress;
};

// Without a bus address the actions are not offered, and no bus is launched
// behind the user's back.
void TestSessionBus::noBusNoLaunch()
{
    QTemporaryDir runtime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no address set, libdbus falls back on the socket named bus in XDG_RUNTIME_DIR, so the
    // empty folder keeps the user's own bus out of reach.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto actions = CreateRemoteActions();
    actions->ConnectAhead();
    QString error;
    QVERIFY(!actions->Offer(&error));
    QVERIFY(!error.isEmpty());
}

void TestSessionBus::initBus()
{
    // A skip ends this slot alone. FAddress then stays empty, as it does when Start fails, and the
    // later slots skip by it.
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QSKIP("needs dbus-daemon");
    QVERIFY(FBus.Start());
    FAddress = FBus.Address();
}

void TestSessionBus::actionsAreCalled_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("ShowHide") << u"ShowHide"_s;
    QTest::newRow("Translate") << u"Translate"_s;
    QTest::newRow("TranslateSelection") << u"TranslateSelection"_s;
    QTest::newRow("ReplaceSelection") << u"ReplaceSelection"_s;
}

void TestSessionBus::actionsAreCalled()
{
    if (FAddress.isEmpty())
        QSKIP("no bus");
    QFETCH(QString, method);
    const auto actions = CreateRemoteActions();
    // Connected ahead, as the program's start does, or not.
    if (method == u"ShowHide"_s)
        actions->ConnectAhead();
    QString error;
    QVERIFY2(actions->Offer(&error), qPrintable(error));
    QSignalSpy showHide(actions.get(), &TRemoteActions::showHideRequested);
    QSignalSpy translate(actions.get(), &TRemoteActions::translateRequested);
    QSignalSpy translateSelection(actions.get(), &TRemoteActions::translateSelectionRequested);
    QSignalSpy replaceSelection(actions.get(), &TRemoteActions::replaceSelectionRequested);

    // Another program of the session calls.
    QDBusConnection caller = QDBusConnection::connectToBus(FAddress, u"caller-"_s + method);
    QVERIFY(caller.isConnected());
    const QDBusMessage call = QDBusMessage::createMethodCall(u"io.github.quillory.Quillory"_s,
        u"/io/github/quillory/Quillory"_s, u"io.github.quillory.Quillory"_s, method);
    // The object that answers lives in this thread too, so a blocking call would keep it from
    // answering; QTRY_VERIFY runs the event loop while it waits.
    QDBusPendingCallWatcher watcher(caller.asyncCall(call));
    QTRY_VERIFY(watcher.isFinished());
    QVERIFY2(!watcher.isError(), qPrintable(watcher.error().message()));
    // There is no further waiting here: the signal has to be out by the time the reply is in. For
    // Translate the counts are 0, 1, 0, 0.
    QCOMPARE(showHide.count(), method == u"ShowHide"_s ? 1 : 0);
    QCOMPARE(translate.count(), method == u"Translate"_s ? 1 : 0);
    QCOMPARE(translateSelection.count(), method == u"TranslateSelection"_s ? 1 : 0);
    QCOMPARE(replaceSelection.count(), method == u"ReplaceSelection"_s ? 1 : 0);
    QDBusConnection::disconnectFromBus(u"caller-"_s + method);
}

void TestSessionBus::unknownMethodRefused()
{
    if (FAddress.isEmpty())
        QSKIP("no bus");
    const auto actions = CreateRemoteActions();
    QVERIFY(actions->Offer());
    QDBusConnection caller = QDBusConnection::connectToBus(FAddress, u"caller-other"_s);
    // deleteLater is a slot that every QObject inherits, so exporting all slots of the object
    // would let this call succeed and delete it.
    const QDBusMessage call = QDBusMessage::createMethodCall(u"io.github.quillory.Quillory"_s,
        u"/io/github/quillory/Quillory"_s, u"io.github.quillory.Quillory"_s, u"deleteLater"_s);
    QDBusPendingCallWatcher watcher(caller.asyncCall(call));
    QTRY_VERIFY(watcher.isFinished());
    QVERIFY(watcher.isError());
    QDBusConnection::disconnectFromBus(u"caller-other"_s);
}

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_SessionBus.moc"
