#include "platform/Autostart.h"
#include "platform/Backends.h"
#include "platform/NullAutostart.h"
#include "platform/NullQuitSignals.h"
#include "platform/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The desktop facilities of the core library: their null backends and the
// system's quit requests.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nullAutostartFailsCleanly();
    void quitSignals_data();
    void quitSignals();
    void nullQuitSignalsStayQuiet();
};

void TestPlatform::nullAutostartFailsCleanly()
{
    TNullAutostart autostart;
    QVERIFY(!autostart.IsAvailable());
    QString error;
    QVERIFY(!autostart.WriteCommand(u"Quillory"_s, u"\"/usr/bin/quillory\" Start"_s, &error));
    QVERIFY(error.contains(u"Quillory"_s));
    QVERIFY(!autostart.Exists(u"Quillory"_s));
    QCOMPARE(autostart.ReadCommand(u"Quillory"_s), std::nullopt);
    QVERIFY(!autostart.Remove(u"Quillory"_s));
    QVERIFY(autostart.Names().isEmpty());
    QVERIFY(CreateAutostart() != nullptr);
}

void TestPlatform::quitSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// The signal arrives in the event loop as a quit request, once; after the
// receiver is gone the next instance works the same.
void TestPlatform::quitSignals()
{
#if !defined(QUILLORY_QUIT_SIGNALS_UNIX)
    QSKIP("built without quit signals");
#endif
    QFETCH(int, signal);
    for (int round = 0; round < 2; ++round) {
        const auto quit = CreateQuitSignals();
        QSignalSpy spy(quit.get(), &TQuitSignals::QuitRequested);
        QCOMPARE(::raise(signal), 0);
        QTRY_COMPARE(spy.count(), 1);
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
    }
}

void TestPlatform::nullQuitSignalsStayQuiet()
{
    TNullQuitSignals quit;
    QSignalSpy spy(&quit, &TQuitSignals::QuitRequested);
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_Platform.moc"
