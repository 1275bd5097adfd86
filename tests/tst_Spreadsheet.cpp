// The spreadsheet bridge and the worksheet run against a real LibreOffice:
// one headless office with its own profile for the whole program, real
// workbooks converted from the CSV fixtures, and the loopback service.

#include "engine/TranslationController.h"
#include "spreadsheet/PrivateOffice.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "spreadsheet/WorksheetRun.h"
#include "support/SheetFixtures.h"
#include "support/TestService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace Qt::StringLiterals;

// Exercises cell reading and writing, comments, backups and whole translation runs on live
// workbooks. The office and its bridge last for the whole program, while the service, controller,
// application handle and work folder are rebuilt around each test. A typical run test opens a copy
// of a fixture, builds a choice, starts a TWorksheetRun and spins the event loop until finished
// arrives. It then compares the outcome, the texts that reached the service and the cells as the
// office now shows them. Translations are expected in upper case, so "one" turning into "ONE"
// marks a translated cell.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test recognises these four slots by name: the TestCase pair runs once around everything,
    // the other two around each test and each data row. Renamed, they would run as ordinary tests.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void noOffice();
    void listsWorkbooksAndSheets();
    void displayedTexts();
    void comments();
    // A slot ending in _data supplies the rows for the slot of the same name without the suffix,
    // so the two must be renamed together.
    void backupPath_data();
    void backupPath();

    void emptyCellRule_data();
    void emptyCellRule();
    void replaceMode();
    void commentMode();
    void columnComesBackWhole_data();
    void columnComesBackWhole();
    void backupBesideWorkbook();
    void backupCannotBeWritten();
    void missingWorkbookOrSheet();
    void protectedSheetEndsRun();
    void columnPastLastNamedEndsRun();
    void badRowSelectionEndsRun();
    void windowLockedDuringRun();
    void stopKeepsWrittenCells();
    void quitDuringRun();
    void controllerHeldDuringRun();

private:
    // The texts sent, each without the line break the request ends with.
    QStringList Sent() const
    {
        // Trimming takes blanks off both ends as well as the line break, so a comparison through
        // Sent() cannot notice a difference there.
        QStringList texts = FService->RequestTexts();
        for (QString &text : texts)
            text = text.trimmed();
        return texts;
    }
    // What is left of a run once Run() has returned and the TWorksheetRun itself is gone.
    struct TRunResult
    {
        TWorksheetRun::TOutcome Outcome;
        QString Error;
        int Translated = 0;
    };
    std::unique_ptr<TWorkbook> Open(const QString &fixture);
    TRunResult Run(TWorksheetChoice choice, int timeoutMs = 60000);
    TWorksheetChoice Choice(const QString &workbook, const QString &sheet, TSelectionMode mode,
        const QString &selection, bool asComment = false);

    // Members are destroyed in reverse order, so the bridge goes before the office it came from,
    // and the application handle before the bridge.
    TSheetFixtures FFixtures;
    TPrivateOffice FOffice;
    std::unique_ptr<TSpreadsheetBridge> FBridge;
    std::unique_ptr<TSpreadsheetApp> FApp;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<TTranslationController> FController;
    // Holds the copies of the fixtures, so a test may change a workbook without spoiling it for
    // the next one.
    std::unique_ptr<QTemporaryDir> FWork;
};

void TestSpreadsheet::initTestCase()
{
    QString error;
    // A failed check returns from here at once, and Qt Test then skips the tests, since none can
    // work without fixtures and an office.
    QVERIFY2(FFixtures.Make(&error), qPrintable(error));
    QVERIFY2(FOffice.Start(&error), qPrintable(error));
    FBridge = FOffice.Bridge();
}

void TestSpreadsheet::init()
{
    FWork = std::make_unique<QTemporaryDir>();
    // The service must exist before the settings are filled in, because its address goes into
    // them.
    FService = std::make_unique<TTestService>();
    FController = std::make_unique<TTranslationController>();
    TServiceSettings settings;
    settings.Address = FService->Address();
    settings.TimeoutMs = 5000;
    FController->ApplySettings(settings);
    // Attaches afresh for each test, through the bridge that all tests share.
    FApp = FBridge->Attach();
}

void TestSpreadsheet::cleanup()
{
    // Every test starts with an office without workbooks.
    if (FApp)
        CloseAllWorkbooks(*FApp);
    // The workbooks are closed by now, so the handle can go. The folder goes last, because the
    // workbooks' files lie in it.
    FApp.reset();
    FController.reset();
    FService.reset();
    FWork.reset();
}

void TestSpreadsheet::cleanupTestCase()
{
    // Read before Stop(), so that the check does not depend on what Pid() returns once the office
    // has ended.
    const qint64 pid = FOffice.Pid();
    FOffice.Stop();
    // A running process has a folder under /proc, so a missing one shows that the office is really
    // gone. A pid of 0 counts as no process.
    QVERIFY(!QFileInfo::exists(u"/proc/%1"_s.arg(pid)) || pid == 0);
}

// Gives a workbook opened from the work folder. Dropping the returned handle does not close the
// workbook, so tests that only need it open ignore the result.
std::unique_ptr<TWorkbook> TestSpreadsheet::Open(const QString &fixture)
{
    const QString path = FWork->filePath(fixture);
    // A second call for the same fixture within a test finds the copy and opens it as it stands. A
    // failed copy aborts the whole program, as this helper has no way to fail a single test.
    if (!QFile::exists(path) && !QFile::copy(FFixtures.Path(fixture), path))
        qFatal("cannot copy %s", qPrintable(fixture));
    return FApp->OpenWorkbook(path);
}

// Fills in a choice from English to German. Backup is not set here; the tests that want one switch
// it on themselves.
TWorksheetChoice TestSpreadsheet::Choice(const QString &workbook, const QString &sheet, TSelectionMode mode,
    const QString &selection, bool asComment)
{
    TWorksheetChoice choice;
    choice.Workbook = workbook;
    choice.Worksheet = sheet;
    choice.Mode = mode;
    choice.Selection = selection;
    choice.SrcCode = u"en"_s;
    choice.DstCode = u"de"_s;
    choice.AsComment = asComment;
    return choice;
}

// Runs a choice to its end and copies the results out before the run object is destroyed. If the
// run does not start or finish, the outcome is Running, which no test expects, so the caller's
// comparison fails.
TestSpreadsheet::TRunResult TestSpreadsheet::Run(TWorksheetChoice choice, int timeoutMs)
{
    TWorksheetRun run(FController.get(), FBridge.get());
    run.SetPauseMs(0);
    // The spy must be connected before Start(), or an early signal would be lost.
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    if (!run.Start(choice))
        return {TWorksheetRun::TOutcome::Running, u"not started"_s};
    // wait() spins the event loop and succeeds only on a signal that arrives while it waits. The
    // run therefore has to report its end later, not from inside Start().
    if (!finished.wait(timeoutMs))
        return {TWorksheetRun::TOutcome::Running, u"never finished"_s};
    return {run.Outcome(), run.Error(), run.CellsTranslated()};
}

// ---------------------------------------------------------------- bridge

void TestSpreadsheet::noOffice()
{
    const QTemporaryDir nowhere;
    // The address points at an empty temporary folder, where no office can be listening.
    const auto bridge = CreateSpreadsheetBridge(QUrl::fromLocalFile(nowhere.path()).toString());
    QVERIFY(!bridge->OfficeRuns());
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError, bridge->Attach());

    TWorksheetRun run(FController.get(), bridge.get());
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    // Start() still accepts the choice: the absence of an office is reported through finished and
    // the outcome, not through the return value.
    QVERIFY(run.Start(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s)));
    QVERIFY(finished.wait(10000));
    QCOMPARE(run.Outcome(), TWorksheetRun::TOutcome::NoOffice);
    // A run that fails this early must still release the controller, or no later translation could
    // start.
    QVERIFY(!FController->Busy());
    QVERIFY(FService->Requests().isEmpty());
}

void TestSpreadsheet::listsWorkbooksAndSheets()
{
    QVERIFY(FApp->WorkbookNames().isEmpty());
    Open(u"scan.xlsx"_s);
    Open(u"sheets.xlsx"_s);
    QCOMPARE(FApp->WorkbookNames(), QStringList({u"scan.xlsx"_s, u"sheets.xlsx"_s}));
    // A new attach sees the same, in the order they were opened.
    const auto again = FBridge->Attach();
    QCOMPARE(again->WorkbookNames(), QStringList({u"scan.xlsx"_s, u"sheets.xlsx"_s}));
    // Workbooks and sheets are counted from 0, so this is the second one opened.
    const auto book = again->Workbook(1);
    QCOMPARE(book->Name(), u"sheets.xlsx"_s);
    QCOMPARE(book->FullName(), FWork->filePath(u"sheets.xlsx"_s));
    QCOMPARE(book->SheetNames(), QStringList({u"First"_s, u"Second"_s, u"Locked"_s}));
    QCOMPARE(book->ActiveSheetName(), u"First"_s);
    // Selecting a cell of another sheet makes it the active one.
    book->Sheet(1)->Select(u"A1"_s);
    QCOMPARE(book->ActiveSheetName(), u"Second"_s);
}

void TestSpreadsheet::displayedTexts()
{
    const auto book = Open(u"scan.xlsx"_s);
    const auto sheet = book->Sheet(0);
    QCOMPARE(sheet->Name(), u"scan"_s);
    // Cells are addressed by row, then column, both counted from 1: (1, 4) is D1 and (3, 4) is D3.
    QCOMPARE(sheet->CellText(1, 1), u"one"_s);
    QCOMPARE(sheet->CellText(1, 2), QString());
    QCOMPARE(sheet->CellText(1, 4), u"1.5"_s);
    QVERIFY(!sheet->CellText(2, 4).isEmpty()); // a date, in the office's format
    QCOMPARE(sheet->CellText(3, 4), u"abc"_s); // a formula's result
    QCOMPARE(sheet->CellText(4, 4), u"   "_s);
    // Row 34 is the last used one because of a text in column C; the row case in
    // emptyCellRule_data relies on it.
    QCOMPARE(sheet->UsedRows(), 34);
    // Text starting with an equals sign must come back as it was given. If it were taken for a
    // formula, a translation could turn into a calculation.
    sheet->SetCellText(3, 4, u"=text"_s);
    QCOMPARE(sheet->CellText(3, 4), u"=text"_s);
}

void TestSpreadsheet::comments()
{
    const auto book = Open(u"scan.xlsx"_s);
    const auto sheet = book->Sheet(0);
    QCOMPARE(sheet->CommentText(u"A1"_s), QString());
    // The return value tells whether there was a comment to delete: false here, true once one has
    // been added. commentMode uses this to show that notes do not pile up.
    QVERIFY(!sheet->DeleteComment(u"A1"_s));
    sheet->AddComment(u"A1"_s, u"a note"_s);
    QCOMPARE(sheet->CommentText(u"A1"_s), u"a note"_s);
    sheet->HideComment(u"A1"_s);
    QVERIFY(!sheet->CommentVisible(u"A1"_s));
    QVERIFY(sheet->DeleteComment(u"A1"_s));
    QCOMPARE(sheet->CommentText(u"A1"_s), QString());
}

void TestSpreadsheet::backupPath_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("saved") << u"/data/Book.xlsx"_s << u"/data/090507_Book.xlsx"_s;
    // Without a slash there is no folder to keep, so the time goes at the very front.
    QTest::newRow("never saved") << u"Untitled 1"_s << u"090507_Untitled 1"_s;
    QTest::newRow("root") << u"/Book.ods"_s << u"/090507_Book.ods"_s;
}

void TestSpreadsheet::backupPath()
{
    QFETCH(QString, fullName);
    QFETCH(QString, expected);
    // The stamp is hour, minute and second at two digits each, so 9:05:07 becomes 090507. It goes
    // before the file name, not before the whole path.
    QCOMPARE(BackupPath(fullName, QTime(9, 5, 7)), expected);
}

// ---------------------------------------------------------------- run

void TestSpreadsheet::emptyCellRule_data()
{
    // The selection mode travels as an int and is cast back in emptyCellRule.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("sent");

    // Column A: text in rows 1 to 3 and 33, 29 empty cells between.
    QTest::newRow("29 empty cells are passed") << int(
        TSelectionMode::Columns) << u"A"_s << QStringList {u"one"_s, u"two"_s, u"three"_s, u"thirty-three"_s};
    // Column C: 30 empty cells between row 3 and row 34.
    QTest::newRow("30 empty cells end the scan")
        << int(TSelectionMode::Columns) << u"C"_s << QStringList {u"c one"_s, u"c two"_s, u"c three"_s};
    // Column B: its first 30 rows are empty.
    QTest::newRow("a column empty at its top") << int(TSelectionMode::Columns) << u"B"_s << QStringList {};
    // The 30 empty cells that end column C end only that column: A is still scanned afterwards,
    // and its texts follow C's.
    QTest::newRow("columns in the order named") << int(TSelectionMode::Columns) << u"C,A"_s
                                                << QStringList {u"c one"_s, u"c two"_s, u"c three"_s,
                                                       u"one"_s, u"two"_s, u"three"_s, u"thirty-three"_s};
    // Rows: B1 is empty, the scan goes on to C1 and D1.
    QTest::newRow("a row") << int(TSelectionMode::Rows) << u"1"_s
                           << QStringList {u"one"_s, u"c one"_s, u"1.5"_s};
    // Row 33 gives A33 and row 34 gives C34, the text that the column scan never reached. The rows
    // after 34 must be cut off, not walked through, for the run to end within the time Run()
    // allows.
    QTest::newRow("rows past the used ones")
        << int(TSelectionMode::Rows) << u"33-100000000"_s << QStringList {u"thirty-three"_s, u"too far"_s};
}

void TestSpreadsheet::emptyCellRule()
{
    QFETCH(int, mode);
    QFETCH(QString, selection);
    QFETCH(QStringList, sent);
    Open(u"scan.xlsx"_s);
    const TRunResult result = Run(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode(mode), selection));
    // Running out of texts is a normal end, even for column B, where nothing is sent at all.
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Done);
    QCOMPARE(Sent(), sent);
}

void TestSpreadsheet::replaceMode()
{
    const auto book = Open(u"scan.xlsx"_s);
    // Read before the run, because how a date is displayed depends on the office and the run
    // overwrites the cell.
    const QString date = book->Sheet(0)->CellText(2, 4);
    const TRunResult result = Run(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"D"_s));
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Done);
    const auto sheet = book->Sheet(0);
    // Numbers, dates and formulas: their displayed text was sent, and the
    // translation is now the cell's text; the formula is gone.
    QCOMPARE(Sent(), QStringList({u"1.5"_s, date, u"abc"_s, u"last"_s}));
    QCOMPARE(sheet->CellText(1, 4), u"1.5"_s);
    QCOMPARE(sheet->CellText(3, 4), u"ABC"_s);
    QCOMPARE(sheet->CellText(5, 4), u"LAST"_s);
    // A cell of blanks is sent to nobody and left as it was.
    QCOMPARE(sheet->CellText(4, 4), u"   "_s);
    // D1, D2, D3 and D5 count, the blank D4 does not. D1 counts although "1.5" looks the same in
    // upper case.
    QCOMPARE(result.Translated, 4);
    // Replacing writes to the cell only and leaves no comment behind.
    QCOMPARE(sheet->CommentText(u"D5"_s), QString());
}

void TestSpreadsheet::commentMode()
{
    const auto book = Open(u"scan.xlsx"_s);
    book->Sheet(0)->AddComment(u"A2"_s, u"an older note"_s);
    const TRunResult result = Run(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s, true));
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Done);
    const auto sheet = book->Sheet(0);
    // The cell keeps its source text; only the comment carries the translation.
    QCOMPARE(sheet->CellText(2, 1), u"two"_s);
    QCOMPARE(sheet->CommentText(u"A2"_s), u"TWO"_s);
    QCOMPARE(sheet->CommentText(u"A33"_s), u"THIRTY-THREE"_s);
    for (const QString &cell : {u"A1"_s, u"A2"_s, u"A3"_s, u"A33"_s})
        QVERIFY2(!sheet->CommentVisible(cell), qPrintable(cell));
    // The older note is gone: deleting once leaves none.
    QVERIFY(sheet->DeleteComment(u"A2"_s));
    QCOMPARE(sheet->CommentText(u"A2"_s), QString());
}

void TestSpreadsheet::columnComesBackWhole_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::newRow("echoing") << TTestService::TMode::Normal;
    QTest::newRow("public") << TTestService::TMode::Public;
}

void TestSpreadsheet::columnComesBackWhole()
{
    QFETCH(TTestService::TMode, mode);
    FService->SetMode(mode);
    const auto book = Open(u"scan.xlsx"_s);
    const auto sheet = book->Sheet(0);
    QStringList texts;
    for (int row = 1; row <= 12; ++row) {
        // Rows 3, 6, 9 and 12 contain a line break, the others angle brackets and an ampersand:
        // characters that could split a cell or be mistaken for markup on the way.
        texts.append(
            row % 3 == 0 ? u"line %1\nand its second line"_s.arg(row) : u"cell <%1> & more"_s.arg(row));
        // Column 6 is F, the column selected for the run below.
        sheet->SetCellText(row, 6, texts.last());
    }
    const TRunResult result = Run(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"F"_s));
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Done);
    int kept = 0;
    for (int row = 1; row <= 12; ++row) {
        // This comparison covers translated and kept cells alike, so Unmark() has to give the
        // upper-case text for both.
        const QString cell = sheet->CellText(row, 6);
        // Translated or kept as it was, its lines in place, nothing added.
        QCOMPARE(TTestService::Unmark(cell), texts[row - 1].toUpper());
        kept += cell == texts[row - 1];
    }
    // The sources contain lower-case letters, so a cell equal to its source was not translated. In
    // public mode 2 of the 12 are kept and 10 counted as translated; in normal mode all 12 are
    // translated.
    QCOMPARE(kept, mode == TTestService::TMode::Public ? 2 : 0);
    QCOMPARE(result.Translated, 12 - kept);
}

void TestSpreadsheet::backupBesideWorkbook()
{
    const auto book = Open(u"scan.xlsx"_s);
    // The two times bracket the run, so the stamp in the backup's name can be checked without
    // knowing the exact second.
    const QTime before = QTime::currentTime();
    TWorksheetChoice choice = Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s);
    choice.Backup = true;
    const TRunResult result = Run(choice);
    const QTime after = QTime::currentTime();
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Done);
    // Six question marks match the six digits of the stamp. The workbook itself has no such prefix
    // and is not listed.
    const QStringList copies = QDir(FWork->path()).entryList({u"??????_scan.xlsx"_s}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QTime stamp = QTime::fromString(copies[0].left(6), u"HHmmss"_s);
    QVERIFY(stamp.isValid());
    // The stamp has whole seconds only, so it may lie slightly before the first time: 10:00:05.9
    // is stamped 100005. One second of slack covers that.
    QVERIFY(stamp.secsTo(before) <= 1 && stamp.secsTo(after) >= 0);
    // The copy holds the workbook as it was before the run, and the open
    // workbook keeps its own file.
    QCOMPARE(book->FullName(), FWork->filePath(u"scan.xlsx"_s));
    const auto copy = FApp->OpenWorkbook(FWork->filePath(copies[0]));
    // The copy still says "one" while the open workbook says "ONE", so the backup was made before
    // the first cell was written.
    QCOMPARE(copy->Sheet(0)->CellText(1, 1), u"one"_s);
    QCOMPARE(book->Sheet(0)->CellText(1, 1), u"ONE"_s);
}

void TestSpreadsheet::backupCannotBeWritten()
{
    const auto book = Open(u"scan.xlsx"_s);
    // A folder in the backup's place, for every second the run may start in.
    const QTime now = QTime::currentTime();
    // Started at 09:05:07, this makes folders from 090507_scan.xlsx to 090511_scan.xlsx. A file
    // cannot be written under a folder's name, so the backup fails if the run starts within those
    // five seconds.
    for (int s = 0; s < 5; ++s)
        QVERIFY(QDir(FWork->path()).mkdir(now.addSecs(s).toString(u"HHmmss"_s) + u"_scan.xlsx"_s));
    TWorksheetChoice choice = Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s);
    choice.Backup = true;
    // Run() does not pass BackupFailed() on, so the run is driven by hand here.
    TWorksheetRun run(FController.get(), FBridge.get());
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    QVERIFY(run.Start(choice));
    QVERIFY(finished.wait(30000));
    QCOMPARE(run.Outcome(), TWorksheetRun::TOutcome::Failed);
    QVERIFY(run.BackupFailed());
    QVERIFY(run.Error().contains(u"_scan.xlsx"_s));
    // A failed backup ends the run before anything is sent or written, so no cell is changed
    // without the copy that was asked for.
    QVERIFY(FService->Requests().isEmpty());
    QCOMPARE(book->Sheet(0)->CellText(1, 1), u"one"_s);
    QVERIFY(book->WindowEnabled());
}

void TestSpreadsheet::missingWorkbookOrSheet()
{
    Open(u"scan.xlsx"_s);
    // Names are matched exactly, case included.
    for (const auto &[book, sheet] :
        {std::pair {u"SCAN.xlsx"_s, u"scan"_s}, std::pair {u"scan.xlsx"_s, u"Scan"_s}}) {
        const TRunResult result = Run(Choice(book, sheet, TSelectionMode::Columns, u"A"_s));
        // A name that matches nothing is not an error: the run ends as Done with nothing sent.
        QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Done);
        QCOMPARE(result.Error, QString());
    }
    QVERIFY(FService->Requests().isEmpty());
}

void TestSpreadsheet::protectedSheetEndsRun()
{
    const auto book = Open(u"sheets.xlsx"_s);
    const TRunResult result = Run(Choice(u"sheets.xlsx"_s, u"Locked"_s, TSelectionMode::Columns, u"A"_s));
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Failed);
    QVERIFY(result.Error.contains(u"protected"_s));
    QCOMPARE(book->Sheet(2)->CellText(1, 1), u"locked text"_s);
    // The window must be usable again after a failure too, or the user would be left with a locked
    // workbook.
    QVERIFY(book->WindowEnabled());
}

void TestSpreadsheet::columnPastLastNamedEndsRun()
{
    const auto book = Open(u"wide.xlsx"_s);
    // Comments are addressed by column letters, unlike cell texts, which go by number. That is why
    // this case runs in comment mode.
    const TRunResult result = Run(Choice(u"wide.xlsx"_s, u"wide"_s, TSelectionMode::Rows, u"1"_s, true));
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Failed);
    QVERIFY(!result.Error.isEmpty());
    const auto sheet = book->Sheet(0);
    QCOMPARE(sheet->CommentText(u"IV1"_s), u"W256"_s);
    QCOMPARE(result.Translated, 256);
    QVERIFY(book->WindowEnabled());
}

void TestSpreadsheet::badRowSelectionEndsRun()
{
    const auto book = Open(u"scan.xlsx"_s);
    // The empty part between the commas makes the whole selection invalid, so rows 2 and 4 are not
    // sent either.
    const TRunResult result = Run(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Rows, u"2,,4"_s));
    QCOMPARE(result.Outcome, TWorksheetRun::TOutcome::Failed);
    QVERIFY(FService->Requests().isEmpty());
    QVERIFY(book->WindowEnabled());
}

void TestSpreadsheet::windowLockedDuringRun()
{
    const auto book = Open(u"scan.xlsx"_s);
    TWorksheetRun run(FController.get(), FBridge.get());
    run.SetPauseMs(0);
    QList<bool> enabled;
    // Samples the window's state at each progress signal, while the run is still going on.
    connect(&run, &TWorksheetRun::progress, this, [&] { enabled.append(book->WindowEnabled()); });
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    QVERIFY(run.Start(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s)));
    QVERIFY(finished.wait(30000));
    // Without this check the next one would pass even if progress had never been signalled.
    QVERIFY(!enabled.isEmpty());
    QVERIFY(!enabled.contains(true));
    QVERIFY(book->WindowEnabled());
}

void TestSpreadsheet::stopKeepsWrittenCells()
{
    const auto book = Open(u"scan.xlsx"_s);
    TWorksheetRun run(FController.get(), FBridge.get());
    run.SetPauseMs(0);
    // Stops from inside the run's own signal, as soon as the first cell is counted, so Stop() has
    // to work while the run is still emitting.
    connect(&run, &TWorksheetRun::progress, &run, [&run](int, int translated) {
        if (translated == 1)
            run.Stop();
    });
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    QVERIFY(run.Start(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s)));
    QVERIFY(finished.wait(30000));
    QCOMPARE(run.Outcome(), TWorksheetRun::TOutcome::Stopped);
    const auto sheet = book->Sheet(0);
    QCOMPARE(sheet->CellText(1, 1), u"ONE"_s);
    // Stopping does not undo A1, and A2 keeps its source text.
    QCOMPARE(sheet->CellText(2, 1), u"two"_s);
    QVERIFY(book->WindowEnabled());
    QVERIFY(!FController->Busy());
}

void TestSpreadsheet::quitDuringRun()
{
    const auto book = Open(u"scan.xlsx"_s);
    // The delay holds the first answer back, so that Terminate() below comes while the run is
    // still waiting for it.
    FService->SetDelayMs(300);
    TWorksheetRun run(FController.get(), FBridge.get());
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    QVERIFY(run.Start(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s)));
    // Waits until the request has reached the service; quitting earlier would test a run that has
    // not sent anything yet.
    QTRY_COMPARE(FService->Requests().size(), 1);
    // Quitting ends the run before the call returns; the office's thread
    // gives the window back.
    FController->Terminate();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(run.Outcome(), TWorksheetRun::TOutcome::Stopped);
    QTRY_VERIFY(book->WindowEnabled());
    // The answer was still outstanding, so nothing may have been written to the first cell.
    QCOMPARE(book->Sheet(0)->CellText(1, 1), u"one"_s);
}

void TestSpreadsheet::controllerHeldDuringRun()
{
    Open(u"scan.xlsx"_s);
    TWorksheetRun run(FController.get(), FBridge.get());
    QSignalSpy finished(&run, &TWorksheetRun::finished);
    QVERIFY(run.Start(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"A"_s)));
    // No other translation starts while the run goes on, between its cells too.
    QVERIFY(FController->Busy());
    // Both attempts are refused by their return value. No event loop has run since Start(), so the
    // controller must be taken by the time that call returns.
    QVERIFY(!FController->TranslateText(u"other"_s, u"en"_s, u"de"_s));
    TWorksheetRun second(FController.get(), FBridge.get());
    QVERIFY(!second.Start(Choice(u"scan.xlsx"_s, u"scan"_s, TSelectionMode::Columns, u"C"_s)));
    QVERIFY(finished.wait(30000));
    QVERIFY(!FController->Busy());
    // The refused text must not have been queued and sent later either.
    QVERIFY(!Sent().contains(u"other"_s));
}

// Starts a core application without a GUI: the signals and waits need an event loop, but the tests
// open no windows of their own.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_Spreadsheet.moc"
