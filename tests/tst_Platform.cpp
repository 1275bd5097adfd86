#include "platform/Autostart.h"
#include "platform/Backends.h"
#include "platform/ErrorReport.h"
#include "platform/ErrorReporter.h"
#include "platform/NullAutostart.h"
#include "platform/NullQuitSignals.h"
#include "platform/QuitSignals.h"
#include "platform/RecordingErrorReporter.h"
#include "platform/StderrErrorReporter.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The desktop facilities of the core library: their null backends, the
// system's quit requests and the error reporters.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nullAutostartFailsCleanly();
    void quitSignals_data();
    void quitSignals();
    void secondSigtermIsTheSameRequest();
    void nullQuitSignalsStayQuiet();
    void recordingReporter();
    void stderrReporter();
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

// timeout(1) signals the process and its group: the second SIGTERM is the
// same request and must neither end the process nor ask again.
void TestPlatform::secondSigtermIsTheSameRequest()
{
#if !defined(QUILLORY_QUIT_SIGNALS_UNIX)
    QSKIP("built without quit signals");
#endif
    const auto quit = CreateQuitSignals();
    QSignalSpy spy(quit.get(), &TQuitSignals::QuitRequested);
    QCOMPARE(::raise(SIGTERM), 0);
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
}

void TestPlatform::nullQuitSignalsStayQuiet()
{
    TNullQuitSignals quit;
    QSignalSpy spy(&quit, &TQuitSignals::QuitRequested);
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
}

void TestPlatform::recordingReporter()
{
    {
        TRecordingErrorReporter outer;
        ReportError(u"first"_s);
        {
            TRecordingErrorReporter inner;
            ReportError(u"second"_s);
            QCOMPARE(inner.Messages(), QStringList {u"second"_s});
        }
        ReportError(u"third"_s);
        QCOMPARE(outer.Messages(), (QStringList {u"first"_s, u"third"_s}));
    }
    // Putting one in place hands back the one it replaces.
    TRecordingErrorReporter probe;
    TErrorReporter *previous = SetErrorReporter(nullptr);
    QCOMPARE(previous, &probe);
    SetErrorReporter(previous);
}

// One line "program: message" on standard error, in UTF-8.
void TestPlatform::stderrReporter()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(::dup2(capture.handle(), STDERR_FILENO) >= 0);
    {
        TStderrErrorReporter custom(u"quillory-cli"_s);
        custom.Report(u"Failed to set data for 'Watch'"_s);
        ReportError(u"Grüße"_s); // the program's own, with nothing else in place
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.seek(0);
    QCOMPARE(
        capture.readAll(), QByteArray("quillory-cli: Failed to set data for 'Watch'\nquillory: Grüße\n"));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_Platform.moc"
