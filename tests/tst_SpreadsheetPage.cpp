// The spreadsheet page against a real LibreOffice: one headless office with
// its own profile for the whole program, which the window reaches as the
// user's office, real workbooks and the loopback service.

#include "look/LanguagePicker.h"
#include "look/QuSpeedButton.h"
#include "options/Options.h"
#include "pages/spreadsheet/SpreadsheetPage.h"
#include "platform/InstanceChannel.h"
#include "spreadsheet/PrivateOffice.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "spreadsheet/WorksheetRun.h"
#include "support/SheetFixtures.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"
#include "window/InstanceRequests.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// Fixtures, office and bridge last for the whole program; the attachment, settings folder, service
// and work folder are made in init() and dropped in cleanup(). Most tests take the same path:
// Open() a workbook through FApp, make a window with NewWindow(), pick with Choose(), set the
// controls, run, then read the cells back through the workbook's own handle instead of through the
// page.
class TestSpreadsheetPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void twoWorkbooksSecondActive();
    void choicesKept();
    void closedWorkbook();
    void noOffice();
    void officeWithoutWorkbooks();
    void officeGoneBeforeWorkbookPicked();
    void pickersArePickOnly();
    void keyFilters_data();
    void keyFilters();
    void commentAndReplaceExcludeEachOther();

    void runFromPage();
    void filledCellsCounted_data();
    void filledCellsCounted();
    void pagePickersIndependent();
    void errorShownOnceInStatusLine();
    void fallbackSaidInStatusLine();
    void stopWithEscape();
    void quitDuringRun();
    void stoppedOfficeHoldsNothing();

private:
    // Opens a copy of the fixture in FWork, so a run that writes cells or backups leaves the
    // fixture itself as it was. Pass hidden = false where the test needs the workbook to be the
    // active one.
    std::unique_ptr<TWorkbook> Open(const QString &fixture, bool hidden = true);
    std::unique_ptr<TFmTrans> NewWindow();
    void ShowExcelPage(const std::unique_ptr<TFmTrans> &w);
    void Choose(const std::unique_ptr<TFmTrans> &w, const QString &book, const QString &sheet);
    bool RunFromPage(const std::unique_ptr<TFmTrans> &w);

    TSheetFixtures FFixtures;
    TPrivateOffice FOffice;
    std::unique_ptr<TSpreadsheetBridge> FBridge;
    // Attached anew by init() for each test and let go in cleanup(), while FBridge stays.
    std::unique_ptr<TSpreadsheetApp> FApp;
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<QTemporaryDir> FWork;
    // Filled by the error hook that init() installs. A test that expects a problem to be told in
    // the status line alone, or not at all, checks that this is empty.
    QStringList FErrors;
};

void TestSpreadsheetPage::initTestCase()
{
    SetUpWindowTests();
    QString error;
    QVERIFY2(FFixtures.Make(&error), qPrintable(error));
    QVERIFY2(FOffice.Start(&error), qPrintable(error));
    FBridge = FOffice.Bridge();
    // The window takes this office for the user's own.
    qputenv("QUILLORY_OFFICE_PROFILE", FOffice.ProfileUrl().toUtf8());
}

void TestSpreadsheetPage::init()
{
    // Fills both pointers; cleanup() gives them up again.
    SetUpWindowTest(FConfig, FService);
    FWork = std::make_unique<QTemporaryDir>();
    FApp = FBridge->Attach();
    FErrors.clear();
    // The hook holds this object, so cleanup() takes it off again before anything else is torn
    // down.
    SetErrorHook([this](const QString &text) { FErrors.append(text); });
}

void TestSpreadsheetPage::cleanup()
{
    // First of all, so that nothing said while the workbooks close lands in FErrors.
    SetErrorHook({});
    // The workbooks can be closed only through the attachment, so this comes before FApp is reset,
    // and before FWork takes their files away.
    if (FApp)
        CloseAllWorkbooks(*FApp);
    FApp.reset();
    FService.reset();
    FConfig.reset();
    FWork.reset();
}

void TestSpreadsheetPage::cleanupTestCase()
{
    FOffice.Stop();
}

std::unique_ptr<TWorkbook> TestSpreadsheetPage::Open(const QString &fixture, bool hidden)
{
    const QString path = FWork->filePath(fixture);
    // A second Open() of the same fixture within a test uses the copy already there, as
    // QFile::copy() does not overwrite and would return false. A failed copy aborts the program,
    // because QVERIFY returns without a value and cannot be used in a function that returns one.
    if (!QFile::exists(path) && !QFile::copy(FFixtures.Path(fixture), path))
        qFatal("cannot copy %s", qPrintable(fixture));
    return FApp->OpenWorkbook(path, hidden);
}

std::unique_ptr<TFmTrans> TestSpreadsheetPage::NewWindow()
{
    // Comes back only when the office has answered, so a caller can read the lists at once.
    auto w = std::make_unique<TFmTrans>();
    ShowExcelPage(w);
    return w;
}

// Shows the page and waits until the office answered its lists.
void TestSpreadsheetPage::ShowExcelPage(const std::unique_ptr<TFmTrans> &w)
{
    ShowPage(w, "btnExcel");
    auto *page = Ctl<TSpreadsheetPage>(w, "qupnlExcel");
    // The lists are asked for without blocking, so events have to be handled until the answer is
    // in.
    QTRY_VERIFY_WITH_TIMEOUT(!page->AskingOffice(), 30000);
}

// Picks a workbook, waits for its worksheets, then picks one of them. The order matters: the
// worksheet is looked up by name in a list that is filled only after the workbook was picked.
void TestSpreadsheetPage::Choose(
    const std::unique_ptr<TFmTrans> &w, const QString &book, const QString &sheet)
{
    auto *books = Ctl<QComboBox>(w, "cbbWorkbook");
    // findText() gives -1 for a name that is not in the list, which would leave nothing chosen.
    books->setCurrentIndex(books->findText(book));
    auto *page = Ctl<TSpreadsheetPage>(w, "qupnlExcel");
    // Called directly, because QComboBox emits activated() for a pick by the user and not for
    // setCurrentIndex().
    page->cbbWorkbookChange();
    QTRY_VERIFY_WITH_TIMEOUT(!page->AskingOffice(), 30000);
    auto *sheets = Ctl<QComboBox>(w, "cbbWorksheet");
    sheets->setCurrentIndex(sheets->findText(sheet));
}

// Clicks Translate on the page and waits for the run to end; false when
// none started or it never ended.
bool TestSpreadsheetPage::RunFromPage(const std::unique_ptr<TFmTrans> &w)
{
    auto *page = Ctl<TSpreadsheetPage>(w, "qupnlExcel");
    // Made before the click, so that no signal can pass unseen.
    QSignalSpy finished(page, &TSpreadsheetPage::runFinished);
    Ctl<TQuSpeedButton>(w, "btnTrans2")->Click();
    // Run() is null when the click started nothing; waiting for a signal would then only use up
    // the minute.
    if (!page->Run())
        return false;
    return finished.wait(60000);
}

// ---------------------------------------------------------------- lists

void TestSpreadsheetPage::twoWorkbooksSecondActive()
{
    // The handle is dropped at once, yet the workbook stays open in the office: the list below
    // counts two.
    Open(u"scan.xlsx"_s);
    const auto second = Open(u"sheets.xlsx"_s, false);
    // Sheets are counted from 0, so this makes "Second" the active one of First, Second and
    // Locked.
    second->Sheet(1)->Select(u"A1"_s);
    QCOMPARE(FApp->ActiveWorkbookName(), u"sheets.xlsx"_s);
    const auto w = NewWindow();
    auto *books = Ctl<QComboBox>(w, "cbbWorkbook");
    QCOMPARE(books->count(), 2);
    QCOMPARE(books->itemText(0), u"scan.xlsx"_s);
    // The page starts on the active workbook, not on the first in the list; the same holds for the
    // worksheet below.
    QCOMPARE(books->currentText(), u"sheets.xlsx"_s);
    auto *sheets = Ctl<QComboBox>(w, "cbbWorksheet");
    QCOMPARE(sheets->count(), 3);
    QCOMPARE(sheets->currentText(), u"Second"_s);
    QVERIFY(FErrors.isEmpty());
}

void TestSpreadsheetPage::choicesKept()
{
    Open(u"scan.xlsx"_s);
    const auto second = Open(u"sheets.xlsx"_s, false);
    const auto w = NewWindow();
    Choose(w, u"sheets.xlsx"_s, u"Locked"_s);
    // Elsewhere the active workbook and sheet change meanwhile.
    second->Sheet(0)->Select(u"A1"_s);
    // Going to another page and back makes the page ask the office again. What was chosen in the
    // page wins over what is active in the office by now: "Locked" stays, although "First" was
    // selected there.
    ShowPage(w, "btnText");
    ShowExcelPage(w);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorkbook")->currentText(), u"sheets.xlsx"_s);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorksheet")->currentText(), u"Locked"_s);
}

void TestSpreadsheetPage::closedWorkbook()
{
    const auto first = Open(u"sheets.xlsx"_s);
    Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"sheets.xlsx"_s, u"Second"_s);
    // Closed without the page being told; it finds out when it is shown again and asks for its
    // lists.
    first->Close();
    ShowExcelPage(w);
    auto *books = Ctl<QComboBox>(w, "cbbWorkbook");
    QCOMPARE(books->count(), 1);
    // One workbook is left, but it is not chosen in place of the closed one.
    QCOMPARE(books->currentIndex(), -1);
    auto *sheets = Ctl<QComboBox>(w, "cbbWorksheet");
    // The worksheets still listed are those of the closed workbook, with the choice kept.
    QCOMPARE(sheets->count(), 3);
    QCOMPARE(sheets->currentText(), u"Second"_s);
}

void TestSpreadsheetPage::noOffice()
{
    // An empty folder taken as the profile: no office runs with it, so the page finds none.
    const QTemporaryDir nowhere;
    qputenv("QUILLORY_OFFICE_PROFILE", QUrl::fromLocalFile(nowhere.path()).toString().toUtf8());
    // Puts the profile back even when a check fails and returns early; the following tests would
    // otherwise look for their office in a folder that is gone.
    const auto restore =
        qScopeGuard([this] { qputenv("QUILLORY_OFFICE_PROFILE", FOffice.ProfileUrl().toUtf8()); });
    // FApp was attached before the profile changed, so this workbook really is open. The page
    // lists 0 all the same, as it looks under the other profile.
    Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorkbook")->count(), 0);
    QVERIFY(FErrors.isEmpty());
    // Translate stores the pair and does nothing else.
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A"_s);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"fr"_s));
    Ctl<TQuSpeedButton>(w, "btnTrans2")->Click();
    // A run may start on the click and end by itself; the checks below hold only once it is over.
    QTRY_VERIFY(!Ctl<TSpreadsheetPage>(w, "qupnlExcel")->Run());
    QVERIFY(FService->Requests().isEmpty());
    QCOMPARE(Ctl<TSpreadsheetPage>(w, "qupnlExcel")->StatusText(), QString());
    // Loaded into fresh options, so the comparison sees what was written and not what the window
    // holds in memory.
    TOptions stored;
    stored.Load();
    // The options keep the place in the language list, not the language code.
    QCOMPARE(stored.lastDestination, LangIndex(*w, u"fr"_s));
    QVERIFY(FErrors.isEmpty());
}

void TestSpreadsheetPage::officeWithoutWorkbooks()
{
    Open(u"sheets.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"sheets.xlsx"_s, u"First"_s);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorksheet")->count(), 3);
    // The only workbook, so its index is 0; the office itself goes on running with none open.
    FApp->Workbook(0)->Close();
    ShowExcelPage(w);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorkbook")->count(), 0);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorkbook")->currentIndex(), -1);
    // The worksheet list is not touched.
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorksheet")->count(), 3);
    QVERIFY(FErrors.isEmpty());
}

void TestSpreadsheetPage::officeGoneBeforeWorkbookPicked()
{
    Open(u"scan.xlsx"_s);
    Open(u"sheets.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"sheets.xlsx"_s, u"Second"_s);
    QVERIFY(FErrors.isEmpty());
    // The office is gone when the user picks the other workbook: the
    // reason is said, and the worksheet list is empty.
    const QTemporaryDir nowhere;
    // Only the page's bridge is exchanged, for one that leads to an empty profile. The office is
    // shared with the tests that follow and has to keep running. The workbook list still shows
    // what the real office answered, so scan.xlsx can be picked from it.
    Ctl<TSpreadsheetPage>(w, "qupnlExcel")
        ->SetBridge(CreateSpreadsheetBridge(QUrl::fromLocalFile(nowhere.path()).toString()));
    // No worksheet is named: the list comes back empty, so there is none to find.
    Choose(w, u"scan.xlsx"_s, QString());
    // Exactly one message: neither silence nor a second one for the same failure.
    QCOMPARE(FErrors.size(), 1);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorksheet")->count(), 0);
}

void TestSpreadsheetPage::pickersArePickOnly()
{
    Open(u"scan.xlsx"_s);
    Open(u"sheets.xlsx"_s);
    const auto w = NewWindow();
    auto *books = Ctl<QComboBox>(w, "cbbWorkbook");
    // Index 1 is sheets.xlsx, the second one opened.
    books->setCurrentIndex(1);
    // A plain QComboBox jumps to the item that starts with the typed letters. Here typing "scan"
    // must not move the choice to scan.xlsx.
    QTest::keyClicks(books, u"scan"_s);
    QCOMPARE(books->currentText(), u"sheets.xlsx"_s);
    QVERIFY(!books->isEditable());
}

void TestSpreadsheetPage::keyFilters_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("columns in upper case") << u"edtCol"_s << u"b-d,a"_s << u"B-D,A"_s;
    // From "A1 B;C" the digit, the blank and the semicolon are dropped one by one, and the letters
    // close up to "ABC".
    QTest::newRow("no digits or blanks in columns") << u"edtCol"_s << u"A1 B;C"_s << u"ABC"_s;
    // Digits, comma, dash and dot all pass, so the text comes out as typed.
    QTest::newRow("rows") << u"edtRow"_s << u"2,4-7.5"_s << u"2,4-7.5"_s;
    QTest::newRow("no letters in rows") << u"edtRow"_s << u"1a b2"_s << u"12"_s;
}

void TestSpreadsheetPage::keyFilters()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const auto w = NewWindow();
    // The row gives the control's object name, so one test body serves both boxes.
    auto *box = Ctl<QLineEdit>(w, qPrintable(edit));
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), shown);
    // Backspace is a typed character the filters let through; Ctrl+V is not.
    QTest::keyClick(box, Qt::Key_Backspace);
    // For example "B-D,A" becomes "B-D,": one character less shows that Backspace got through.
    QCOMPARE(box->text(), shown.chopped(1));
    // If these keys worked, Ctrl+A and Ctrl+X would select everything and cut it, leaving the box
    // empty. The unchanged text shows that the filter holds back Ctrl combinations.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), shown.chopped(1));
}

void TestSpreadsheetPage::commentAndReplaceExcludeEachOther()
{
    const auto w = NewWindow();
    auto *comment = Ctl<QCheckBox>(w, "chkComment");
    auto *replace = Ctl<QCheckBox>(w, "chkReplace");
    QVERIFY(comment->isEnabled());
    // The test works from whichever box is ticked at the start. With comment ticked, clicking it
    // moves the tick to replace, and clicking replace moves it back. One of the two is ticked
    // after each click.
    const bool before = comment->isChecked();
    comment->click();
    QCOMPARE(comment->isChecked(), !before);
    QCOMPARE(replace->isChecked(), before);
    replace->click();
    QCOMPARE(comment->isChecked(), before);
    QCOMPARE(replace->isChecked(), !before);
}

// ---------------------------------------------------------------- run

void TestSpreadsheetPage::runFromPage()
{
    const auto book = Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A"_s);
    // With comments chosen the translation goes into a comment and the cell keeps its own text,
    // which the checks on A1 below tell apart.
    Ctl<QCheckBox>(w, "chkComment")->setChecked(true);
    Ctl<QCheckBox>(w, "chkBackup")->setChecked(true);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"de"_s));
    QVERIFY(RunFromPage(w));
    const auto sheet = book->Sheet(0);
    // Row and column are counted from 1, unlike the sheets, so (1, 1) is A1. The test service
    // answers in upper case, hence "ONE" in the comment.
    QCOMPARE(sheet->CellText(1, 1), u"one"_s);
    QCOMPARE(sheet->CommentText(u"A1"_s), u"ONE"_s);
    QVERIFY(!sheet->CommentVisible(u"A1"_s));
    // A backup is named with six characters and an underscore before the file's own name; each
    // question mark stands for one character. One run makes one backup.
    QCOMPARE(QDir(FWork->path()).entryList({u"??????_scan.xlsx"_s}, QDir::Files).size(), 1);
    // A run disables the workbook's window while it works, as quitDuringRun() sees, and has to
    // enable it again at its end.
    QVERIFY(book->WindowEnabled());
    QCOMPARE(Ctl<TSpreadsheetPage>(w, "qupnlExcel")->StatusText(), u"4 cells read, 4 translated."_s);
    // The button reads "Stop" during a run, so this also shows that the page has left that state.
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnTrans2")->Caption(), u"Translate"_s);
}

// The status line counts the cells that hold text, not the empty ones each
// scan passes on its way to its end.
void TestSpreadsheetPage::filledCellsCounted_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("status");
    QTest::newRow("one column") << u"A"_s << u"4 cells read, 4 translated."_s;
    // Column A holds 4 texts and column C 3, so both together give 7.
    QTest::newRow("two columns") << u"A,C"_s << u"7 cells read, 7 translated."_s;
    // Column B has no text where the scan looks: the run ends normally with both counts at 0 and
    // not with an error.
    QTest::newRow("past thirty empty cells") << u"B"_s << u"0 cells read, 0 translated."_s;
}

void TestSpreadsheetPage::filledCellsCounted()
{
    QFETCH(QString, columns);
    QFETCH(QString, status);
    Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    Ctl<QLineEdit>(w, "edtCol")->setText(columns);
    Ctl<QCheckBox>(w, "chkReplace")->setChecked(true);
    Ctl<QCheckBox>(w, "chkBackup")->setChecked(false);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"de"_s));
    QVERIFY(RunFromPage(w));
    QCOMPARE(Ctl<TSpreadsheetPage>(w, "qupnlExcel")->StatusText(), status);
}

void TestSpreadsheetPage::pagePickersIndependent()
{
    Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QLineEdit>(w, "edtCol")->setText(u"C"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    // The Text page's pair cannot translate; the Excel page's can.
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(0);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"ja"_s));
    QVERIFY(RunFromPage(w));
    QVERIFY(!FService->Requests().isEmpty());
    // Tl is the target language as the service received it: the Excel page's "ja", not the Text
    // page's choice.
    QCOMPARE(FService->Requests().constFirst().Tl, u"ja"_s);
    TOptions stored;
    stored.Load();
    // The pair of the page that ran is stored, whatever the pickers of the other page show.
    QCOMPARE(stored.lastSource, LangIndex(*w, u"en"_s));
    QCOMPARE(stored.lastDestination, LangIndex(*w, u"ja"_s));
}

void TestSpreadsheetPage::errorShownOnceInStatusLine()
{
    const auto book = Open(u"sheets.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"sheets.xlsx"_s, u"Locked"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A"_s);
    Ctl<QCheckBox>(w, "chkReplace")->setChecked(true);
    Ctl<QCheckBox>(w, "chkBackup")->setChecked(false);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"de"_s));
    // A run that ends at an error also emits runFinished, so the helper returns true here.
    QVERIFY(RunFromPage(w));
    const QString status = Ctl<TSpreadsheetPage>(w, "qupnlExcel")->StatusText();
    QVERIFY2(status.startsWith(u"The translation ended at an error: "_s), qPrintable(status));
    // The reason stands in the line once, not wrapped in a second copy of itself; the next check
    // shows that it did not go to the error hook as well.
    QCOMPARE(status.count(u"protected"_s), 1);
    QVERIFY(FErrors.isEmpty());
    QVERIFY(book->WindowEnabled());
    // Sheet 2, counted from 0, is "Locked"; its cell has to keep the text it had.
    QCOMPARE(book->Sheet(2)->CellText(1, 1), u"locked text"_s);
}

// With the web service out of reach, the cells are translated on this
// computer and the status line says so.
void TestSpreadsheetPage::fallbackSaidInStatusLine()
{
    // Port 0 lets the system choose a free port. Once the server is closed nothing listens there,
    // so connections are refused and the test need not sit through a network timeout.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // Read the port before close(), and set the address before the window is made.
    qputenv("QUILLORY_SERVICE", u"http://127.0.0.1:%1"_s.arg(closed.serverPort()).toUtf8());
    closed.close();
    const auto book = Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A"_s);
    Ctl<QCheckBox>(w, "chkReplace")->setChecked(true);
    Ctl<QCheckBox>(w, "chkBackup")->setChecked(false);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"es"_s));
    QVERIFY(RunFromPage(w));
    const QString status = Ctl<TSpreadsheetPage>(w, "qupnlExcel")->StatusText();
    // The brackets hold the network's own reason, whose wording can differ, so only the text
    // before and after it is compared.
    QVERIFY2(status.startsWith(u"4 cells read, 4 translated. The web service could not be reached ("_s)
            && status.endsWith(u"): translated with Apertium on this computer."_s),
        qPrintable(status));
    // "uno" cannot come from the test service, whose answer to "one" is "ONE" in the tests above.
    QCOMPARE(book->Sheet(0)->CellText(1, 1), u"uno"_s);
}

// Escape on the page stops the run at the next cell. It is pressed as the
// first cell is written, so the run is sure to be under way.
void TestSpreadsheetPage::stopWithEscape()
{
    const auto book = Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    // Both columns together hold 7 texts, so there is plenty left to do when the run is stopped
    // after the first.
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A,C"_s);
    Ctl<QCheckBox>(w, "chkReplace")->setChecked(true);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"de"_s));
    // The page's Escape works in the active window.
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get(), 60000));
    // Escape is sent to this button as the focused control, the way a key reaches the page when a
    // person presses it.
    auto *focus = Ctl<QRadioButton>(w, "rbCol");
    focus->setFocus();

    auto *page = Ctl<TSpreadsheetPage>(w, "qupnlExcel");
    QSignalSpy finished(page, &TSpreadsheetPage::runFinished);
    Ctl<TQuSpeedButton>(w, "btnTrans2")->Click();
    QVERIFY(page->Run());
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnTrans2")->Caption(), u"Stop"_s);
    // The Text page's Translate button is off while the worksheet run lasts; it is checked to be
    // on again after the stop.
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnTrans")->isEnabled());
    bool pressed = false;
    // The key is pressed from inside the progress signal, when the count of translated cells
    // reaches 1. The flag keeps a later report with the same count from pressing it again, and
    // afterwards proves that the key was pressed at all.
    connect(page->Run(), &TWorksheetRun::progress, page, [&pressed, focus](int, int translated) {
        if (translated == 1 && !pressed) {
            pressed = true;
            QTest::keyClick(focus, Qt::Key_Escape);
        }
    });
    QVERIFY(finished.wait(60000));
    QVERIFY(pressed);
    QCOMPARE(page->StatusText(), u"Stopped: 1 cells read, 1 translated."_s);
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnTrans")->isEnabled());
    // One request for one cell: nothing was sent for the second.
    QCOMPARE(FService->Requests().size(), 1);
    QCOMPARE(book->Sheet(0)->CellText(1, 1), u"ONE"_s);
    // A2 keeps its text, while A1 was already replaced when the stop came; what is written stays
    // written.
    QCOMPARE(book->Sheet(0)->CellText(2, 1), u"two"_s);
    QVERIFY(book->WindowEnabled());
}

void TestSpreadsheetPage::quitDuringRun()
{
    const auto book = Open(u"scan.xlsx"_s);
    // A slow answer keeps the first cell open long enough to quit in the middle of it.
    FService->SetDelayMs(300);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QRadioButton>(w, "rbCol")->setChecked(true);
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A"_s);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"de"_s));
    // Clicked directly, as RunFromPage() would wait for the end of the run.
    Ctl<TQuSpeedButton>(w, "btnTrans2")->Click();
    auto *page = Ctl<TSpreadsheetPage>(w, "qupnlExcel");
    QVERIFY(page->Run());
    // Once the service has the request, the run is surely waiting for an answer and has taken the
    // workbook's window.
    QTRY_COMPARE(FService->Requests().size(), 1);
    QVERIFY(!book->WindowEnabled());
    // Quit from the menu: the run ends before the event loop does, and the
    // office's thread gives the window back.
    w->mniQuit1Click();
    // Checked with no wait: the run is gone by the time the quit command returns.
    QVERIFY(!page->Run());
    // The window is given back by another thread, a little later, so this check has to wait.
    QTRY_VERIFY(book->WindowEnabled());
}

// The office stops answering (stopped as a hung one would be): the page
// says it waits and stays usable, the window answers quillory-cli, Stop ends
// a run that waits, and the office's window is given back once it answers.
void TestSpreadsheetPage::stoppedOfficeHoldsNothing()
{
    const auto book = Open(u"scan.xlsx"_s);
    const auto w = NewWindow();
    Choose(w, u"scan.xlsx"_s, u"scan"_s);
    Ctl<QLineEdit>(w, "edtCol")->setText(u"A"_s);
    // A backup is asked for, so that finding none at the end says something.
    Ctl<QCheckBox>(w, "chkBackup")->setChecked(true);
    Ctl<TLangComboBox>(w, "cbbSrc2")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst2")->setCurrentIndex(LangIndex(*w, u"de"_s));
    auto *page = Ctl<TSpreadsheetPage>(w, "qupnlExcel");

    const QTemporaryDir runtime;
    // The server and quillory-cli meet in a runtime folder of the test's own, apart from any
    // Quillory the user has running. It is set before Listen(), and the child process inherits it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    TInstanceServer instance;
    QVERIFY2(instance.Listen(), qPrintable(instance.ErrorString()));
    // The window is the connection's context, so no request is passed on to a window that has been
    // destroyed.
    connect(&instance, &TInstanceServer::requested, w.get(),
        [&w](const QJsonObject &request) { DispatchInstanceRequest(*w, request); });

    const pid_t office = pid_t(FOffice.Pid());
    // kill() with 0 or a negative number reaches a whole group of processes, this one among them,
    // so the number is checked first.
    QVERIFY(office > 0);
    // From here until SIGCONT nothing may be asked through FApp or book: a stopped process cannot
    // answer the test either.
    QCOMPARE(::kill(office, SIGSTOP), 0);
    // Wakes the office when a check fails and returns early; otherwise cleanup() and the later
    // tests would face a stopped one.
    auto resume = qScopeGuard([office] { ::kill(office, SIGCONT); });

    // ShowPage() and not ShowExcelPage(), which would wait for an answer that cannot come.
    ShowPage(w, "btnExcel");
    QVERIFY(page->AskingOffice());
    QTRY_COMPARE(page->StatusText(), u"Waiting for LibreOffice…"_s);
    // The pickers keep what they showed.
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorkbook")->currentText(), u"scan.xlsx"_s);

    // The window answers another program meanwhile.
    const bool shown = w->isVisible();
    QProcess cli;
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy cliDone(&cli, &QProcess::finished);
    cli.start(qEnvironmentVariable("QUILLORY_CLI"), {u"--show-hide"_s});
    QVERIFY(cli.waitForStarted());
    // Waits with the event loop running, because the server that answers the program lives in this
    // same thread; a blocking waitForFinished() would keep both waiting for each other.
    QVERIFY(cliDone.wait(20000));
    QCOMPARE(cli.exitCode(), 0);
    // --show-hide turns the window's state round, whichever it was, so the change proves that the
    // request was carried out.
    QCOMPARE(w->isVisible(), !shown);

    // A run waits for the office, and Stop ends it at once: the status line
    // says so, and that the office does not answer.
    QSignalSpy finished(page, &TSpreadsheetPage::runFinished);
    Ctl<TQuSpeedButton>(w, "btnTrans2")->Click();
    QVERIFY(page->Run());
    // The run must have put its question to the office before Stop is pressed, or this would not
    // test a run that waits.
    QTRY_VERIFY(page->Run()->Asking());
    // The same button: during a run it is Stop.
    Ctl<TQuSpeedButton>(w, "btnTrans2")->Click();
    // Counted without waiting, which shows that the run ended within the click.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!page->Run());
    // Two separate matters, one line each: the run is over, but the page's own question for the
    // lists is still open.
    QCOMPARE(page->StatusText(), u"Stopped: 0 cells read, 0 translated.\nWaiting for LibreOffice…"_s);
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnTrans")->isEnabled());
    QVERIFY(FService->Requests().isEmpty());

    // The office answers again: the lists are filled, and the stopped run
    // does nothing there, neither a backup nor a cell.
    resume.dismiss();
    ::kill(office, SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(!page->AskingOffice(), 30000);
    // The waiting line goes away with the answer, and what was said about the run stays.
    QCOMPARE(page->StatusText(), u"Stopped: 0 cells read, 0 translated."_s);
    QVERIFY(QDir(FWork->path()).entryList({u"??????_scan.xlsx"_s}, QDir::Files).isEmpty());
    QVERIFY(book->WindowEnabled());
    QCOMPARE(book->Sheet(0)->CellText(1, 1), u"one"_s);
    QCOMPARE(Ctl<QComboBox>(w, "cbbWorkbook")->currentText(), u"scan.xlsx"_s);
    QVERIFY(FErrors.isEmpty());
}

// Supplies main() with the application object. The .moc file is included because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSpreadsheetPage)
#include "tst_SpreadsheetPage.moc"
