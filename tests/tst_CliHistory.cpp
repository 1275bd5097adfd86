/*
 * Runs quillory-cli several times over one history database and counts the requests that reach a
 * test service in between, which tells whether an answer came from the memory or from the service.
 * Environment() points a run at the current directory and service, and Translate() is the English
 * to German run that most tests start with. Runs of one test are tied together by the database in
 * that directory, so their order matters. The import and export tests pass a file between runs, or
 * between two databases, and then translate again to see what was kept.
 */
#include "history/HistoryDatabase.h"
#include "support/CliRun.h"
#include "support/TestService.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// quillory-cli with a history of its own: what a run keeps, what a second
// run takes from the memory instead of the service, and the history's
// search, export and import.
class TestCliHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void secondRunSendsNothing_data();
    void secondRunSendsNothing();
    void historyPrintsMatches();
    void exportImportTmx();
    void importRefusesAndAddsNothing_data();
    void importRefusesAndAddsNothing();
    void exportCsv();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestService> FService;
    // Starts from the system environment, so a run still finds what it needs there, and sets three
    // variables on top. It reads both FDir and FService, so it can be called only after init().
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, FDir->filePath(u"config"_s));
        env.insert(u"QUILLORY_HISTORY"_s, FDir->filePath(u"history.sqlite"_s));
        env.insert(u"QUILLORY_SERVICE"_s, FService->Address());
        return env;
    }
    // The text goes in as standard input, and the flags in more follow the fixed options. With
    // --no-fallback a run cannot turn to a local engine, so a right answer comes from the service
    // or the memory.
    TCliRun Translate(const QByteArray &text, const QStringList &more = {})
    {
        return RunCli(QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--no-fallback"_s} + more, text,
            Environment());
    }
};

// Qt Test calls this before each data row too, so no row finds pairs that an earlier one stored.
// Replacing the old QTemporaryDir also removes its directory.
void TestCliHistory::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FService = std::make_unique<TTestService>();
}

void TestCliHistory::secondRunSendsNothing_data()
{
    QTest::addColumn<QStringList>("firstFlags");
    QTest::addColumn<QStringList>("secondFlags");
    QTest::addColumn<int>("secondRequests");
    QTest::newRow("memory") << QStringList {} << QStringList {u"--verbose"_s} << 0;
    // The first run stores its pairs, but the second is told not to use them, so it sends its one
    // request again.
    QTest::newRow("--no-memory") << QStringList {} << QStringList {u"--no-memory"_s} << 1;
    // Here the first run keeps nothing, so the second finds no pairs even without a flag.
    QTest::newRow("--no-history") << QStringList {u"--no-history"_s} << QStringList {} << 1;
}

void TestCliHistory::secondRunSendsNothing()
{
    QFETCH(QStringList, firstFlags);
    QFETCH(QStringList, secondFlags);
    QFETCH(int, secondRequests);
    const TCliRun first = Translate("Good morning\nGood night\n", firstFlags);
    QCOMPARE(first.ExitCode, 0);
    QCOMPARE(first.Out, QByteArray("GOOD MORNING\nGOOD NIGHT\n"));
    // Both lines travel in one request, which is why the rows expect 1 and not 2 when the memory
    // is not used.
    QCOMPARE(FService->Requests().size(), 1);
    // Without this the first run's request would still be counted, and the "memory" row would see
    // 1 in place of 0.
    FService->ClearRequests();
    const TCliRun second = Translate("Good morning\nGood night\n", secondFlags);
    QCOMPARE(second.ExitCode, 0);
    QCOMPARE(second.Out, first.Out);
    QCOMPARE(FService->Requests().size(), secondRequests);
    if (secondFlags.contains(u"--verbose"_s))
        QVERIFY2(second.Err.contains("2 lines taken from earlier translations"), second.Err.constData());
}

void TestCliHistory::historyPrintsMatches()
{
    QCOMPARE(Translate("red wine").ExitCode, 0);
    QCOMPARE(Translate("green tree").ExitCode, 0);
    QCOMPARE(Translate("red house").ExitCode, 0);
    const TCliRun all = RunCli({u"--history"_s}, {}, Environment());
    QCOMPARE(all.ExitCode, 0);
    // The list runs from the newest to the oldest, so the last of the three translations has the
    // smallest offset.
    QVERIFY2(all.Out.indexOf("red house") < all.Out.indexOf("green tree"), all.Out.constData());
    QVERIFY(all.Out.indexOf("green tree") < all.Out.indexOf("red wine"));
    QVERIFY(all.Out.contains("command line  en -> de  (web)"));
    // A word after --history is a search: both entries with "red" come out, in source and
    // translation, and the green one stays away.
    const TCliRun red = RunCli({u"--history"_s, u"red"_s}, {}, Environment());
    QCOMPARE(red.ExitCode, 0);
    QVERIFY(red.Out.contains("RED HOUSE"));
    QVERIFY(red.Out.contains("RED WINE"));
    QVERIFY(!red.Out.contains("green"));
}

void TestCliHistory::exportImportTmx()
{
    QCOMPARE(Translate("Good morning").ExitCode, 0);
    const QString tmx = FDir->filePath(u"out.tmx"_s);
    const TCliRun exported = RunCli({u"--export-tmx"_s, tmx}, {}, Environment());
    QVERIFY2(exported.ExitCode == 0, exported.Err.constData());
    QProcess xmllint;
    xmllint.start(u"xmllint"_s,
        {u"--noout"_s, u"--dtdvalid"_s, QStringLiteral(QUILLORY_TEST_DATA) + u"/tmx/tmx14.dtd"_s, tmx});
    // The exit code means something only after the process has ended, so its state is polled for
    // up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(xmllint.state() == QProcess::NotRunning, 60000);
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());

    // Into another history: its memory answers in place of the service.
    QProcessEnvironment other = Environment();
    // Only the database changes; the settings directory and the service stay those of the first
    // history.
    other.insert(u"QUILLORY_HISTORY"_s, FDir->filePath(u"other.sqlite"_s));
    const TCliRun imported = RunCli({u"--import-tmx"_s, tmx}, {}, other);
    QVERIFY2(imported.ExitCode == 0, imported.Err.constData());
    QVERIFY(imported.Err.contains("1 pairs"));
    FService->ClearRequests();
    // Translate() would use the first history, which knows this line already, so the run is
    // spelled out with the other environment.
    const TCliRun again =
        RunCli({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--no-fallback"_s}, "Good morning", other);
    QCOMPARE(again.Out, QByteArray("GOOD MORNING\n"));
    QCOMPARE(FService->Requests().size(), 0);
}

void TestCliHistory::importRefusesAndAddsNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("entity expansion") << u"entities.tmx"_s << QByteArray("document type declaration");
    // The message has to say where the file stops being XML, so the row looks for the line number.
    QTest::newRow("not well-formed") << u"broken.tmx"_s << QByteArray("line 5");
    QTest::newRow("unknown language") << u"unknown-language.tmx"_s << QByteArray("qq-zz");
}

void TestCliHistory::importRefusesAndAddsNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, why);
    const TCliRun run = RunCli(
        {u"--import-tmx"_s, QStringLiteral(QUILLORY_TEST_DATA) + u"/tmx/"_s + file}, {}, Environment());
    QCOMPARE(run.ExitCode, 2);
    QVERIFY2(run.Err.contains("nothing was imported") && run.Err.contains(why), run.Err.constData());
    // The good unit before the bad one was not taken either.
    FService->ClearRequests();
    QCOMPARE(Translate("Good morning").Out, QByteArray("GOOD MORNING\n"));
    // One request means the memory had nothing for this line; a pair kept from the refused file
    // would make it 0.
    QCOMPARE(FService->Requests().size(), 1);
}

void TestCliHistory::exportCsv()
{
    QCOMPARE(Translate("a, \"quoted\" text").ExitCode, 0);
    const QString csv = FDir->filePath(u"out.csv"_s);
    QCOMPARE(RunCli({u"--export-csv"_s, csv}, {}, Environment()).ExitCode, 0);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.startsWith(
        "time,kind,source language,target language,engine,source,translation,name,size\r\n"));
    // The time differs from run to run, so the match starts at the comma after it. Commas, quotes
    // and line ends put a field in quotes, and inner quotes are doubled: "quoted" becomes
    // ""quoted"". A text run has no name and size 0, hence the ",,0" at the end.
    QVERIFY2(content.contains(
                 ",command line,en,de,web,\"a, \"\"quoted\"\" text\n\",\"A, \"\"QUOTED\"\" TEXT\n\",,0\r\n"),
        content.constData());
}

QTEST_GUILESS_MAIN(TestCliHistory)
#include "tst_CliHistory.moc"
