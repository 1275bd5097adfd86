// quillory-cli --sheet: a worksheet of a workbook file translated through a
// headless office the command starts and stops itself; the results are read
// back with an office of the test's own.

#include "spreadsheet/OfficePipes.h"
#include "spreadsheet/PrivateOffice.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "support/CliRun.h"
#include "support/PassOnErrors.h"
#include "support/SheetFixtures.h"
#include "support/TestService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The fixtures and the reading office are made once for the class, while the service and the work
// directory are new for each row. A test copies a workbook, lets the command change the copy, and
// then opens it through FOffice to read cells and comments. The command's own office is a separate
// process with its own profile, which officeKilled() finds and ends.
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
    void fallbackSaid();
    void officeKilled();

private:
    using TRun = TCliRun;
    TRun Run(const QStringList &args);
    QString Copy(const QString &fixture);

    // The tests work on copies of these workbooks, so one set serves them all.
    TSheetFixtures FFixtures;
    TPrivateOffice FOffice;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<QTemporaryDir> FWork;
};

// When a check fails here Qt Test runs none of the tests, so they can count on the fixtures and a
// started office.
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

// Runs after a failed row too, and takes the copied workbooks, backups and settings away with the
// directory.
void TestCliSheet::cleanup()
{
    FService.reset();
    FWork.reset();
}

// The settings directory lies in FWork, so stored settings of the user do not reach the run. The
// arguments of a test come last, and an option given again there takes the place of the first one,
// as fallbackSaid() needs.
TestCliSheet::TRun TestCliSheet::Run(const QStringList &args)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, FWork->filePath(u"config"_s));
    return RunCli(
        QStringList {u"--service"_s, FService->Address(), u"--from"_s, u"en"_s, u"--to"_s, u"de"_s} + args,
        {}, environment);
}

// QVERIFY returns without a value and so cannot be used in a function that returns a path;
// qFatal() ends the program instead. QFile::copy() does not write over a file, so a fixture can be
// copied once per row.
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
    // Sheets are counted from 0, but rows and columns from 1: row 3, column 4 is D3. Column C was
    // not asked for, so C1 still has its source text.
    QCOMPARE(sheet->CellText(1, 1), u"ONE"_s);
    QCOMPARE(sheet->CellText(33, 1), u"THIRTY-THREE"_s);
    QCOMPARE(sheet->CellText(3, 4), u"ABC"_s);
    QCOMPARE(sheet->CellText(1, 3), u"c one"_s);
    workbook->Close();
    // Saved in place, in its own format: still a zip package.
    QFile saved(book);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.read(2), QByteArray("PK"));
    // A backup is named with six characters and an underscore before the workbook's name. None was
    // asked for, so none may be there.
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
    // Standard error has to name the copy, or the user would not know which file to go back to.
    QVERIFY(run.Err.contains(copies[0].toUtf8()));
    const auto app = FOffice.Bridge()->Attach();
    const auto workbook = app->OpenWorkbook(book);
    const auto sheet = workbook->Sheet(0);
    // With --comments the cell keeps its text and the translation goes into the cell's comment.
    QCOMPARE(sheet->CellText(2, 1), u"two"_s);
    QCOMPARE(sheet->CommentText(u"A2"_s), u"TWO"_s);
    QCOMPARE(sheet->CommentText(u"C3"_s), u"C THREE"_s);
    // Row 1 lies outside 2-3 and gets no comment.
    QCOMPARE(sheet->CommentText(u"A1"_s), QString());
    workbook->Close();
    const auto backup = app->OpenWorkbook(FWork->filePath(copies[0]));
    // The copy was taken before the first comment was written, so A2 has none there.
    QCOMPARE(backup->Sheet(0)->CommentText(u"A2"_s), QString());
    backup->Close();
}

// Qt Test calls this before init() has made a work directory, so a workbook cannot be copied yet.
// A name with "@" in front stands for a fixture that badArguments() copies and replaces with its
// path.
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
    // The empty piece between the two commas makes the whole selection unreadable; rows 2 and 4
    // are not taken on their own.
    QTest::newRow("rows that do not read") << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--worksheet"_s,
        u"scan"_s, u"--rows"_s, u"2,,4"_s} << u"names no rows"_s;
    QTest::newRow("no column") << QStringList {u"--sheet"_s, u"@scan.xlsx"_s, u"--worksheet"_s, u"scan"_s,
        u"--columns"_s, u"ZZ"_s}
                               << u"names no columns"_s;
    // Worksheet names are matched by case, and the message lists the names that would have worked.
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
    // Even the mistakes that show only once the workbook is looked at are found before a text is
    // sent.
    QVERIFY(FService->Requests().isEmpty());
}

void TestCliSheet::failedRequests()
{
    const QString book = Copy(u"scan.xlsx"_s);
    // The script has one entry, so the first request gets the 404 and the later ones are answered
    // as usual: 1 of 3 parts fails.
    FService->SetScript({TTestService::TMode::NotFound});
    const TRun run = Run({u"--sheet"_s, book, u"--worksheet"_s, u"scan"_s, u"--columns"_s, u"C"_s});
    QCOMPARE(run.ExitCode, 3);
    QVERIFY2(run.Err.contains("1 of 3 parts could not be translated: the service answered 404 Not Found."),
        run.Err.constData());
    const auto app = FOffice.Bridge()->Attach();
    const auto workbook = app->OpenWorkbook(book);
    // The failed cell keeps its source and the workbook is saved all the same, with the other
    // cells translated.
    QCOMPARE(workbook->Sheet(0)->CellText(1, 3), u"c one"_s);
    QCOMPARE(workbook->Sheet(0)->CellText(2, 3), u"C TWO"_s);
    workbook->Close();
}

// With the web service out of reach, the cells are translated on this
// computer, and standard error says so once.
void TestCliSheet::fallbackSaid()
{
    const QString book = Copy(u"scan.xlsx"_s);
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Once its number is read the server is closed
    // again, so nothing listens there and a connection is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QString address = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    const TRun run = Run({u"--service"_s, address, u"--to"_s, u"es"_s, u"--sheet"_s, book, u"--worksheet"_s,
        u"scan"_s, u"--columns"_s, u"A"_s});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    // The column has many cells, but the notice must come once and not for each of them.
    QCOMPARE(run.Err.count("translating with Apertium on this computer"), 1);
    const auto app = FOffice.Bridge()->Attach();
    const auto workbook = app->OpenWorkbook(book);
    // Lower case shows that Apertium translated the cell, as the test service would have answered
    // in capitals.
    QCOMPARE(workbook->Sheet(0)->CellText(1, 1), u"uno"_s);
    workbook->Close();
}

void TestCliSheet::officeKilled()
{
    // A column long enough to be in the middle of when the office goes.
    QString lines;
    for (int row = 1; row <= 200; ++row)
        lines += u"line %1\n"_s.arg(row);
    QFile csv(FWork->filePath(u"long.csv"_s));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(lines.toUtf8());
    csv.close();
    QString error;
    QVERIFY2(ConvertWithOffice({csv.fileName()}, u"xlsx"_s, FWork->path(), &error), qPrintable(error));
    const QString book = FWork->filePath(u"long.xlsx"_s);
    // Read before the command starts, to compare byte for byte once the office has been killed.
    const QByteArray before = [&] {
        QFile file(book);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    FService->SetMode(TTestService::TMode::Slow);
    // With 200 rows and each answer held back, the command is still in the middle of the column
    // when the fifth request arrives.
    FService->SetSlowMs(200);
    // RunCli() comes back only when the command has ended, but this test needs its process id
    // while it runs.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, FWork->filePath(u"config"_s));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("QUILLORY_CLI"),
        {u"--service"_s, FService->Address(), u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--sheet"_s, book,
            u"--worksheet"_s, u"long"_s, u"--columns"_s, u"A"_s});
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();

    // The office is the command's child; a few cells are translated first.
    QElapsedTimer waited;
    waited.start();
    while (FService->Requests().size() < 5 && waited.elapsed() < 120000)
        QTest::qWait(50);
    QVERIFY2(FService->Requests().size() >= 5, PassOnErrors(process).constData());
    QFile children(u"/proc/%1/task/%1/children"_s.arg(process.processId()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    // The kernel ends the list with a space, which trimmed() removes; otherwise split() would give
    // an empty second entry and the count of 1 would fail.
    const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
    QCOMPARE(pids.size(), 1);
    QFile commandLine(u"/proc/%1/cmdline"_s.arg(QString::fromLatin1(pids[0])));
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    // The arguments are separated by zero bytes. As spaces they let the patterns below stop at the
    // end of an argument.
    const QString arguments = QString::fromUtf8(commandLine.readAll()).replace(QChar(0), u' ');
    // The profile and the pipe name have to be read now, because the /proc entry goes away with
    // the process.
    const QString profileUrl =
        QRegularExpression(u"-env:UserInstallation=(\\S+)"_s).match(arguments).captured(1);
    const QString ready = QRegularExpression(u"name=(quillory_ready_[^;]+);"_s).match(arguments).captured(1);
    QVERIFY(!profileUrl.isEmpty() && !ready.isEmpty());
    // Shows that the office has the workbook open, so the check for the missing lock file at the
    // end proves something.
    QVERIFY(QFileInfo::exists(FWork->filePath(u".~lock.long.xlsx#"_s)));
    // SIGKILL cannot be caught, so the office has no chance to remove its lock file, profile or
    // pipes; the command has to do it.
    QCOMPARE(::kill(pids[0].toInt(), SIGKILL), 0);

    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(PassOnErrors(process));
    QCOMPARE(process.exitCode(), 7);
    const QRegularExpressionMatch said = QRegularExpression(u"the (\\d+) cells translated"_s).match(err);
    QVERIFY2(said.hasMatch(), qPrintable(err));
    // Five requests were seen, but the last may still have been without an answer at the kill, so
    // only four cells are sure.
    QVERIFY(said.captured(1).toInt() >= 4);
    // The workbook is as it was, and nothing of the office is left.
    QFile after(book);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QVERIFY(!QFileInfo::exists(FWork->filePath(u".~lock.long.xlsx#"_s)));
    // The office names its pipes after the MD5 of its profile's URL, taken over the UTF-16 text,
    // which has two bytes for each unit, hence size() * 2.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char *>(profileUrl.utf16()), profileUrl.size() * 2),
        QCryptographicHash::Md5);
    QString hash;
    // Each byte is written without a leading zero, so 0x0a gives "a" and 0x1f gives "1f". Padding
    // to two digits would give another name, and the check below would look for a pipe that never
    // existed.
    for (const char byte : digest)
        hash += QString::number(quint8(byte), 16);
    // The pipe that signals readiness and the two named by the hash must all be gone.
    for (const QString &pipe : QStringList {ready, u"quillory_"_s + hash, u"SingleOfficeIPC_"_s + hash})
        QVERIFY2(!QFileInfo::exists(OfficePipePath(pipe)), qPrintable(pipe));
}

QTEST_GUILESS_MAIN(TestCliSheet)
#include "tst_CliSheet.moc"
