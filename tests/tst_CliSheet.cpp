// quillory-cli --sheet: a worksheet of a workbook file translated through a
// headless office the command starts and stops itself; the results are read
// back with an office of the test's own.

#include "excel/PrivateOffice.h"
#include "excel/SpreadsheetBridge.h"
#include "support/SheetFixtures.h"
#include "support/TestService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCliSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void columnsReplaced();
    void rowsAsCommentsWithBackup();
    void badArguments_data();
    void badArguments();
    void failedRequests();

private:
    struct TRun
    {
        int ExitCode = -1;
        QByteArray Err;
    };
    TRun Run(const QStringList &args);
    QString Copy(const QString &fixture);

    TSheetFixtures FFixtures;
    TPrivateOffice FOffice;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<QTemporaryDir> FWork;
};

void TestCliSheet::initTestCase()
{
    QVERIFY(!qEnvironmentVariable("QUILLORY_CLI").isEmpty());
    QString error;
    QVERIFY2(FFixtures.Make(&error), qPrintable(error));
    QVERIFY2(FOffice.Start(&error), qPrintable(error));
}

void TestCliSheet::init()
{
    FService = std::make_unique<TTestService>();
    FWork = std::make_unique<QTemporaryDir>();
}

void TestCliSheet::cleanup()
{
    FService.reset();
    FWork.reset();
}

TestCliSheet::TRun TestCliSheet::Run(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, FWork->filePath(u"config"_s));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("QUILLORY_CLI"),
        QStringList {u"--service"_s, FService->Address(), u"--from"_s, u"en"_s, u"--to"_s, u"de"_s} + args);
    if (!process.waitForStarted())
        return {};
    process.closeWriteChannel();
    // The service runs on a thread of its own, so blocking here is fine.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardError()};
}

QString TestCliSheet::Copy(const QString &fixture)
{
    const QString path = FWork->filePath(fixture);
    if (!QFile::copy(FFixtures.Path(fixture), path))
        qFatal("cannot copy %s", qPrintable(fixture));
    return path;
}

void TestCliSheet::columnsReplaced()
{
    const QString book = Copy(u"scan.xlsx"_s);
    const TRun run = Run({u"--sheet"_s, book, u"--worksheet"_s, u"scan"_s, u"--columns"_s, u"A,D"_s});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    const auto app = FOffice.Bridge()->Attach();
    const auto workbook = app->OpenWorkbook(book);
    const auto sheet = workbook->Sheet(0);
    QCOMPARE(sheet->CellText(1, 1), u"ONE"_s);
    QCOMPARE(sheet->CellText(33, 1), u"THIRTY-THREE"_s);
    QCOMPARE(sheet->CellText(3, 4), u"ABC"_s);
    QCOMPARE(sheet->CellText(1, 3), u"c one"_s);
    workbook->Close();
    // Saved in place, in its own format: still a zip package.
    QFile saved(book);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.read(2), QByteArray("PK"));
    QVERIFY(QDir(FWork->path()).entryList({u"??????_*"_s}, QDir::Files).isEmpty());
}

void TestCliSheet::rowsAsCommentsWithBackup()
{
    const QString book = Copy(u"scan.xlsx"_s);
    const TRun run = Run({u"--sheet"_s, book, u"--worksheet"_s, u"scan"_s, u"--rows"_s, u"2-3"_s,
        u"--comments"_s, u"--backup"_s});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    const QStringList copies = QDir(FWork->path()).entryList({u"??????_scan.xlsx"_s}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QVERIFY(run.Err.contains(copies[0].toUtf8()));
    const auto app = FOffice.Bridge()->Attach();
    const auto workbook = app->OpenWorkbook(book);
    const auto sheet = workbook->Sheet(0);
    QCOMPARE(sheet->CellText(2, 1), u"two"_s);
    QCOMPARE(sheet->CommentText(u"A2"_s), u"TWO"_s);
    QCOMPARE(sheet->CommentText(u"C3"_s), u"C THREE"_s);
    QCOMPARE(sheet->CommentText(u"A1"_s), QString());
    workbook->Close();
    const auto backup = app->OpenWorkbook(FWork->filePath(copies[0]));
    QCOMPARE(backup->Sheet(0)->CommentText(u"A2"_s), QString());
    backup->Close();
}

void TestCliSheet::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such file") << QStringList {u"--sheet"_s, u"missing.xlsx"_s, u"--worksheet"_s, u"s"_s,
        u"--columns"_s, u"A"_s} << u"no such file"_s;
    QTest::newRow("no worksheet given")
        << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--columns"_s, u"A"_s} << u"--worksheet"_s;
    QTest::newRow("columns and rows") << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--worksheet"_s,
        u"scan"_s, u"--columns"_s, u"A"_s, u"--rows"_s, u"1"_s}
                                      << u"one of --columns or --rows"_s;
    QTest::newRow("rows that do not read") << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--worksheet"_s,
        u"scan"_s, u"--rows"_s, u"2,,4"_s} << u"names no rows"_s;
    QTest::newRow("no column") << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--worksheet"_s, u"scan"_s,
        u"--columns"_s, u"ZZ"_s}
                               << u"names no columns"_s;
    QTest::newRow("no such worksheet")
        << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--worksheet"_s, u"Scan"_s, u"--columns"_s, u"A"_s}
        << u"has no worksheet \"Scan\"; its worksheets: scan"_s;
}

void TestCliSheet::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    for (QString &arg : args)
        if (arg.startsWith(u'@'))
            arg = Copy(arg.mid(1));
    const TRun run = Run(args);
    QCOMPARE(run.ExitCode, 2);
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QVERIFY(FService->Requests().isEmpty());
}

void TestCliSheet::failedRequests()
{
    const QString book = Copy(u"scan.xlsx"_s);
    FService->SetScript({TTestService::TMode::NotFound});
    const TRun run = Run({u"--sheet"_s, book, u"--worksheet"_s, u"scan"_s, u"--columns"_s, u"C"_s});
    QCOMPARE(run.ExitCode, 3);
    QVERIFY2(run.Err.contains("1 of 3 parts could not be translated: the service answered 404 Not Found."),
        run.Err.constData());
    const auto app = FOffice.Bridge()->Attach();
    const auto workbook = app->OpenWorkbook(book);
    QCOMPARE(workbook->Sheet(0)->CellText(1, 3), u"c one"_s);
    QCOMPARE(workbook->Sheet(0)->CellText(2, 3), u"C TWO"_s);
    workbook->Close();
}

QTEST_GUILESS_MAIN(TestCliSheet)
#include "tst_CliSheet.moc"
