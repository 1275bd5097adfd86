/*
 * Drives a whole TFmTrans window through its named child controls and checks what the user, the
 * settings store and a loopback service see of it. Before each test or data row init sets up the
 * settings folder and the service, and NewWindow then builds a window that reads that store. State
 * passes from one window to the next through TRegistry, so tests either write a value first or
 * destroy one window and build another. Translations run on the event loop: a test starts one and
 * polls Busy or the destination text. Several later tests use real Apertium pipelines and their
 * language pairs.
 */
#include "apertium/ApertiumBackend.h"
#include "apertium/ApertiumPipeline.h"
#include "engine/TranslationController.h"
#include "languages/LanguageData.h"
#include "look/BalloonTip.h"
#include "look/FileDialogs.h"
#include "look/FmAbout.h"
#include "look/Fonts.h"
#include "look/QuPanel.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "look/WindowChrome.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "servers/TranslationEngine.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The main window on the offscreen platform, with a throw-away settings
// folder and the loopback translation service.
class TestFmTrans : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartOnEmptyStore();
    void storedSettings_data();
    void storedSettings();
    void settingsSavedAtExit();
    void pages();
    void translate();
    void translateRefusals_data();
    void translateRefusals();
    void busyCommandRefusesAnother();
    void copyBack();
    void swapLanguages();
    void swapTurnsTranslationRound_data();
    void swapTurnsTranslationRound();
    void enterInsertsLineBreak();
    void idleEnabling();
    void toolsFollowThePanes_data();
    void toolsFollowThePanes();
    void busyTitleTicksOnlyWhileBusy();
    void paneMenus();
    void layout_data();
    void layout();
    void resizeClampPerAxis();
    void titleDoubleClick();
    void aboutTitle();
    void sectionApplied_data();
    void sectionApplied();
    void schemes();
    void rightClickOpensMenu();
    void lastLanguagesByCode();
    void windowPlaceRemembered();
    void quitIsNotTheCloseButton();
    void engineChangeRefreshesPickers_data();
    void engineChangeRefreshesPickers();
    void apertiumDetectionFollowed();
    void fallbackSaid();
    void apertiumPairStartedAhead();
    void quitEndsProgramsWithoutWaiting();

private:
    // Each call builds a new window, which takes its state from the store as it is then.
    // Destroying the returned pointer is how tests make a window save.
    std::unique_ptr<TFmTrans> NewWindow();
    void WriteSetting(const QString &name, int value);

    // Both are filled by init through SetUpWindowTest and dropped by cleanup, so stored values and
    // recorded requests do not carry over to the next test.
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestFmTrans::initTestCase()
{
    SetUpWindowTests();
}

void TestFmTrans::init()
{
    SetUpWindowTest(FConfig, FService);
    // The current skin is read through free functions and is not part of a window, so one picked
    // by an earlier test could still be in force here.
    SelectSkin(SkinBlue);
}

void TestFmTrans::cleanup()
{
    FService.reset();
    FConfig.reset();
}

std::unique_ptr<TFmTrans> TestFmTrans::NewWindow()
{
    return std::make_unique<TFmTrans>();
}

void TestFmTrans::WriteSetting(const QString &name, int value)
{
    // Has to run before NewWindow, because the window takes its settings from the store while it
    // starts. The key is opened with creation allowed, since no window may have made it yet.
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    reg.WriteInteger(name, value);
}

void TestFmTrans::firstStartOnEmptyStore()
{
    auto w = NewWindow();
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false)); // the key exists after start
    // The spreadsheet and options pages are made when first shown.
    QVERIFY(!w->findChild<QWidget *>(u"qupnlExcel"_s));
    QVERIFY(!w->findChild<QWidget *>(u"qupnlOption"_s));
    // Each page has to be shown once before Ctl can find its controls. Ending on the Text page is
    // what makes the check that btnText is down hold further on.
    ShowPage(w, "btnExcel");
    ShowPage(w, "btnOption");
    ShowPage(w, "btnText");
    QVERIFY(!Ctl<QCheckBox>(w, "chkWatch")->isChecked());
    QVERIFY(!Ctl<QCheckBox>(w, "chkAutoCopy")->isChecked());
    QVERIFY(Ctl<QRadioButton>(w, "rbCol")->isChecked());
    QVERIFY(!Ctl<QRadioButton>(w, "rbRow")->isChecked());
    QVERIFY(Ctl<QCheckBox>(w, "chkReplace")->isChecked());
    QVERIFY(!Ctl<QCheckBox>(w, "chkComment")->isChecked());
    QVERIFY(!Ctl<QCheckBox>(w, "chkBackup")->isChecked());
    QVERIFY(Ctl<QAction>(w, "mniBlue1")->isChecked());
    QCOMPARE(CurrentSkinIndex(), int(SkinBlue));
    QVERIFY(!Ctl<QCheckBox>(w, "chkMin")->isChecked());
    QCOMPARE(Ctl<QLineEdit>(w, "edtHotkeyShow")->text(), u"None"_s);
    QCOMPARE(Ctl<QLineEdit>(w, "edtHotkeyTrans")->text(), u"None"_s);
    QVERIFY(Ctl<QCheckBox>(w, "chkTextMode")->isChecked());
    const int en = LangIndex(*w, u"en"_s); // the locale's language is the first destination
    // The fourth letter tells the pickers apart: "cbbDst2"[3] is 'D' and expects English, while
    // "cbbSrc"[3] is 'S' and expects place 0, automatic detection.
    for (const char *name : {"cbbSrc", "cbbDst", "cbbSrc2", "cbbDst2"})
        QCOMPARE(Ctl<TLangComboBox>(w, name)->currentIndex(), name[3] == 'D' ? en : 0);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->count(), 53);
    QCOMPARE(Ctl<QLabel>(w, "lblCap")->text(), u"Quillory 5.3"_s);
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnText")->StatusDown());
    QVERIFY(w->ShowMainForm());
    // A window constructed with true answers that it should not be shown at start.
    QVERIFY(!TFmTrans(true).ShowMainForm());
    // A pane that holds no text yet still returns a whole HTML document, with a head and a title.
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetHTML().left(6), u"<HTML>"_s);
    QVERIFY(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetHTML().contains(u"<TITLE>New Document</TITLE>"_s));
}

void TestFmTrans::storedSettings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    // 7 names no skin and has to fall back to Blue, while 3 is a valid number and stays. Together
    // the two rows separate correction from plain reading.
    QTest::newRow("Skin 7 is Blue") << u"Skin"_s << 7;
    QTest::newRow("Skin 3 is Green") << u"Skin"_s << 3;
    QTest::newRow("TransCol 0") << u"TransCol"_s << 0;
    QTest::newRow("AsComment 1") << u"AsComment"_s << 1;
    // The catalogue has 53 entries on a first start, so 999 points to none of them.
    QTest::newRow("LastSrc past the catalogue") << u"LastSrc"_s << 999;
}

void TestFmTrans::storedSettings()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    WriteSetting(name, value);
    auto w = NewWindow();
    if (name == u"Skin"_s) {
        QCOMPARE(Ctl<QAction>(w, "mniGreen1")->isChecked(), value == 3);
        QCOMPARE(Ctl<QAction>(w, "mniBlue1")->isChecked(), value != 3);
        // A stored 3 gives skin 3, and a stored 7 gives skin 0.
        QCOMPARE(CurrentSkinIndex(), value == 3 ? 3 : 0);
        // Destroying the window makes it save. The store is read after that, to see that the 7 was
        // replaced by 0 and not written back.
        w.reset();
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, false));
        QCOMPARE(reg.ReadInteger(u"Skin"_s), value == 3 ? 3 : 0);
    } else if (name == u"TransCol"_s) {
        // The radio buttons are made with the spreadsheet page, so the stored value shows once
        // that page exists.
        ShowPage(w, "btnExcel");
        QVERIFY(Ctl<QRadioButton>(w, "rbRow")->isChecked());
        QVERIFY(!Ctl<QRadioButton>(w, "rbCol")->isChecked());
    } else if (name == u"AsComment"_s) {
        ShowPage(w, "btnExcel");
        // One stored value sets two controls that exclude each other: 1 ticks the comment box and
        // clears the replace box.
        QVERIFY(Ctl<QCheckBox>(w, "chkComment")->isChecked());
        QVERIFY(!Ctl<QCheckBox>(w, "chkReplace")->isChecked());
    } else {
        // A place outside the catalogue selects nothing on either page, rather than falling back
        // to automatic detection at 0.
        QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex(), -1);
        ShowPage(w, "btnExcel");
        QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc2")->currentIndex(), -1);
        Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"Hello"_s);
        // Text and a valid destination are supplied, so the missing source language is what is
        // left to stop the translation.
        Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(2);
        Page(w)->RunTextTranslation();
        QVERIFY(FService->Requests().isEmpty());
    }
}

void TestFmTrans::settingsSavedAtExit()
{
    {
        // The block ends the first window's life, and with it the settings are written. Reading
        // the store inside the block would come too early.
        auto w = NewWindow();
        Ctl<QCheckBox>(w, "chkAutoCopy")->setChecked(true);
        Ctl<QAction>(w, "mniPink1")->trigger();
        ShowPage(w, "btnOption");
        Ctl<QCheckBox>(w, "chkMin")->setChecked(true);
        Ctl<QCheckBox>(w, "chkTextMode")->setChecked(false);
        Ctl<TQuSpeedButton>(w, "btnSave")->Click(); // the options are stored by Save
    }
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QCOMPARE(reg.ReadBool(u"CopyBack"_s), true);
    QCOMPARE(reg.ReadInteger(u"Skin"_s), 1);
    QCOMPARE(reg.ReadBool(u"MinClose"_s), true);
    QCOMPARE(reg.ReadBool(u"HtmlToText"_s), false);
    // Values that the test never touched are stored as well, with their defaults.
    QCOMPARE(reg.ReadString(u"HotKeyShow"_s), u"None"_s);
    QCOMPARE(reg.ReadBool(u"TransCol"_s), true);

    auto again = NewWindow();
    QVERIFY(Ctl<QCheckBox>(again, "chkAutoCopy")->isChecked());
    QVERIFY(Ctl<QAction>(again, "mniPink1")->isChecked());
    // The page has to be made again in the new window before its boxes can be found.
    ShowPage(again, "btnOption");
    QVERIFY(Ctl<QCheckBox>(again, "chkMin")->isChecked());
}

void TestFmTrans::pages()
{
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // These are real mouse clicks on a shown window, unlike ShowPage, so the route from the button
    // to the page change is tested too.
    QTest::mouseClick(Ctl<TQuSpeedButton>(w, "btnExcel"), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(Ctl<QWidget>(w, "qupnlExcel")->isVisible());
    QVERIFY(!Ctl<QWidget>(w, "qupnlText")->isVisible());
    // The tool strip belongs to the Text page alone: it is hidden with that page and comes back
    // with it below.
    QVERIFY(!Ctl<QWidget>(w, "qupnlTool")->isVisible());
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnExcel")->StatusDown());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnText")->StatusDown());
    QCOMPARE(Ctl<QWidget>(w, "qupnlExcel")->pos(), QPoint(10, 65));

    // Showing the Options page again reloads the stored options, dropping
    // unsaved changes.
    QTest::mouseClick(Ctl<TQuSpeedButton>(w, "btnOption"), Qt::LeftButton, {}, QPoint(5, 5));
    // Changed but not saved. Leaving for the spreadsheet page and returning must read the store
    // again, where the box is still off.
    Ctl<QCheckBox>(w, "chkMin")->setChecked(true);
    QTest::mouseClick(Ctl<TQuSpeedButton>(w, "btnExcel"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(Ctl<TQuSpeedButton>(w, "btnOption"), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(Ctl<QWidget>(w, "qupnlOption")->isVisible());
    QVERIFY(!Ctl<QWidget>(w, "qupnlExcel")->isVisible());
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnOption")->StatusDown());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnExcel")->StatusDown());
    QVERIFY(!Ctl<QCheckBox>(w, "chkMin")->isChecked());

    QTest::mouseClick(Ctl<TQuSpeedButton>(w, "btnText"), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(Ctl<QWidget>(w, "qupnlText")->isVisible());
    QVERIFY(Ctl<QWidget>(w, "qupnlTool")->isVisible());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnOption")->StatusDown());

    // Controls whose commands are not built take no input.
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnTrans2")->isEnabled());
    QVERIFY(Ctl<QLineEdit>(w, "edtHotkeyShow")->isEnabled());
    QVERIFY(Ctl<QToolButton>(w, "btnOpenSrc")->isEnabled());
}

void TestFmTrans::translate()
{
    // Follows one translation from the click through the waiting state and the reply to the stored
    // languages, and then to a second window that starts with them.
    auto w = NewWindow();
    const int en = LangIndex(*w, u"en"_s);
    const int de = LangIndex(*w, u"de"_s);
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(en);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(de);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"Good morning\nsee you"_s);

    // While the request waits, the destination shows the wait text and the
    // title blinks; the command returns to the event loop at once.
    FService->SetMode(TTestService::TMode::Slow);
    // Half a second holds the reply back long enough for the checks of the waiting state that
    // follow.
    FService->SetSlowMs(500);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"Please wait for translation..."_s);
    QVERIFY(Page(w)->Busy());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnTrans")->isEnabled());
    QList<QColor> blink;
    for (int i = 0; i < 3; ++i) {
        // Called by hand so that the test need not wait for the timer. One round is three steps:
        // red, red, then the skin's own caption colour.
        w->BlinkBusyTitle();
        blink.append(Ctl<QLabel>(w, "lblCap")->palette().color(QPalette::WindowText));
    }
    QCOMPARE(blink, (QList<QColor> {Qt::red, Qt::red, CurrentSkin().CaptionText}));

    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"GOOD MORNING\nSEE YOU\n"_s);
    // The text goes out with CR LF line ends and one more at the end, so "Good morning\nsee you"
    // is sent as "Good morning\r\nsee you\r\n". The service answers in capitals, and the pane
    // shows plain line feeds.
    QCOMPARE(FService->RequestTexts(), QStringList {u"Good morning\r\nsee you\r\n"_s});
    QCOMPARE(FService->Requests().first().Sl, u"en"_s);
    QCOMPARE(FService->Requests().first().Tl, u"de"_s);
    QVERIFY(!Page(w)->Busy());
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnTrans")->isEnabled());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnTrans")->StatusDown());

    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    // What is stored here is the place in the catalogue; the code stored beside it is tested in
    // lastLanguagesByCode.
    QCOMPARE(reg.ReadInteger(u"LastSrc"_s), en);
    QCOMPARE(reg.ReadInteger(u"LastDst"_s), de);

    // The next start selects them on both pages.
    w.reset();
    // The first window must be gone before this one is built, so that the new one starts from what
    // was saved.
    auto again = NewWindow();
    ShowPage(again, "btnExcel");
    QCOMPARE(Ctl<TLangComboBox>(again, "cbbSrc2")->currentIndex(), en);
    QCOMPARE(Ctl<TLangComboBox>(again, "cbbDst2")->currentIndex(), de);
}

void TestFmTrans::translateRefusals_data()
{
    QTest::addColumn<int>("dst");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("stored");
    // Place 0 is automatic detection and cannot be a destination. This refusal comes before the
    // languages are stored, so LastDst is missing afterwards.
    QTest::newRow("destination 0") << 0 << u"Hello"_s << false;
    // Spaces, a line feed and a tab count as empty. The languages are valid here and are stored
    // before the text is looked at.
    QTest::newRow("empty source") << 5 << u" \n\t "_s << true;
}

void TestFmTrans::translateRefusals()
{
    QFETCH(int, dst);
    QFETCH(QString, source);
    QFETCH(bool, stored);
    auto w = NewWindow();
    // Stands for an earlier translation, which a refused command must not replace with the wait
    // text or clear.
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"kept"_s);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(source);
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(1);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(dst);
    Page(w)->RunTextTranslation();
    QVERIFY(FService->Requests().isEmpty());
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"kept"_s);
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    // Tells the two refusals apart by the point they reach: for destination 0 no value exists, for
    // the blank source it does.
    QCOMPARE(reg.ValueExists(u"LastDst"_s), stored);
}

void TestFmTrans::busyCommandRefusesAnother()
{
    auto w = NewWindow();
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(0);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"fr"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"one"_s);
    FService->SetMode(TTestService::TMode::Slow);
    FService->SetSlowMs(400);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    // 100 ms lie well inside the service's 400 ms, so the two further commands arrive while the
    // first is still waiting.
    QTest::qWait(100);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    // Goes round the disabled button, so the page itself has to refuse a second translation.
    Page(w)->RunTextTranslation();
    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"ONE\n"_s);
    QCOMPARE(FService->Requests().size(), 1);
}

void TestFmTrans::copyBack()
{
    auto w = NewWindow();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"es"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"copy me"_s);
    QGuiApplication::clipboard()->setText(u"before"_s);
    Page(w)->RunTextTranslation();
    // The clipboard is read after the translation has ended; read sooner, "before" would show
    // nothing about the unticked box.
    QTRY_VERIFY(!Page(w)->Busy());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
    Ctl<QCheckBox>(w, "chkAutoCopy")->setChecked(true);
    Page(w)->RunTextTranslation();
    // The clipboard receives CR LF line ends, whereas the pane returns the same text with plain
    // line feeds.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"COPY ME\r\n"_s);
}

void TestFmTrans::swapLanguages()
{
    auto w = NewWindow();
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(0);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(3);
    Ctl<TQuSpeedButton>(w, "btnSwap")->Click();
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex(),
        0); // automatic detection never moves to the destination
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), 3);
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnSwap")->StatusDown());
    // The opposite case is allowed: a destination at 0 may move to the source, so 5 and 0 become 0
    // and 5.
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(5);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(0);
    Ctl<TQuSpeedButton>(w, "btnSwap")->Click();
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex(), 0);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), 5);
    // Typing into a picker does nothing.
    QTest::keyClicks(Ctl<TLangComboBox>(w, "cbbDst"), u"zz"_s);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), 5);
}

void TestFmTrans::swapTurnsTranslationRound_data()
{
    // "afterwards" names what is changed between the translation and the swap. The null string of
    // the first row matches none of the branches, so that row swaps an untouched translation.
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<bool>("textsSwapped");
    QTest::newRow("translation shown") << QString() << true;
    QTest::newRow("source edited since") << u"source"_s << false;
    QTest::newRow("destination edited since") << u"destination"_s << false;
    QTest::newRow("destination language changed since") << u"language"_s << false;
    QTest::newRow("nothing translated") << u"untranslated"_s << false;
}

// When the destination pane shows the translation of the source pane's text,
// Swap exchanges the texts with the languages; otherwise the languages alone.
void TestFmTrans::swapTurnsTranslationRound()
{
    QFETCH(QString, afterwards);
    QFETCH(bool, textsSwapped);
    auto w = NewWindow();
    const int en = LangIndex(*w, u"en"_s);
    const int de = LangIndex(*w, u"de"_s);
    const int fr = LangIndex(*w, u"fr"_s);
    auto *src = Ctl<TQuWebBrowser>(w, "quwbSrc");
    auto *dst = Ctl<TQuWebBrowser>(w, "quwbDst");
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(en);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(de);
    src->SetText(u"Good morning\nsee you"_s);
    if (afterwards != u"untranslated"_s) {
        Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
        QTRY_COMPARE(dst->GetText(), u"GOOD MORNING\nSEE YOU\n"_s);
        QTRY_VERIFY(!Page(w)->Busy());
    }
    if (afterwards == u"source"_s)
        src->SetText(u"Good evening"_s);
    else if (afterwards == u"destination"_s)
        dst->SetText(u"GOOD MORNING"_s);
    else if (afterwards == u"language"_s)
        Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(fr);
    // Taken after the change, so the expectations follow it: in the language row the destination
    // is French by now, and French is what moves to the source.
    const QString sourceText = src->GetText();
    const QString destinationText = dst->GetText();
    const int destination = Ctl<TLangComboBox>(w, "cbbDst")->currentIndex();

    Ctl<TQuSpeedButton>(w, "btnSwap")->Click();
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex(), destination);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), en);
    QCOMPARE(src->GetText(), textsSwapped ? destinationText : sourceText);
    QCOMPARE(dst->GetText(), textsSwapped ? sourceText : destinationText);
    // Exchanged texts are plain text, so the source must not be taken for HTML after the swap.
    QVERIFY(!Page(w)->HtmlSource());

    // A second swap turns it back.
    Ctl<TQuSpeedButton>(w, "btnSwap")->Click();
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex(), en);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), destination);
    QCOMPARE(src->GetText(), sourceText);
    QCOMPARE(dst->GetText(), destinationText);
    // A swap turns round what is on the screen and asks the service for nothing, so two swaps
    // leave the count where the translation left it.
    QCOMPARE(FService->Requests().size(), afterwards == u"untranslated"_s ? 0 : 1);
}

void TestFmTrans::enterInsertsLineBreak()
{
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTextEdit *editor = Ctl<TQuWebBrowser>(w, "quwbSrc")->Editor();
    // Key events reach the editor as a user's would, which takes a shown window and the focus.
    editor->setFocus();
    QTest::keyClicks(editor, u"ab"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"cd"_s);
    QCOMPARE(editor->document()->blockCount(), 1); // a line break, not a new paragraph
    QVERIFY(editor->document()->toRawText().contains(QChar::LineSeparator));
    // The separator inside the paragraph is read back as a plain line feed.
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"ab\ncd"_s);
}

// Runs the event loop as the program does, waiting when there is nothing to
// do, so the idle update runs; QTest::qWait never waits in the loop.
static void RunEventLoop(int ms)
{
    // The timer ends the loop after the given time. Between events exec lets the loop go to sleep,
    // and the idle work hangs on that.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TestFmTrans::idleEnabling()
{
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Gives the idle update a chance to run before the states are read. The empty panes then leave
    // these tools off.
    RunEventLoop(50);
    for (QToolButton *b : {Ctl<QToolButton>(w, "btnClearSrc"), Ctl<QToolButton>(w, "btnPrintSrc"),
             Ctl<QToolButton>(w, "btnClearDst"), Ctl<QToolButton>(w, "btnPrintDst"),
             Ctl<QToolButton>(w, "btnCopySrc"), Ctl<QToolButton>(w, "btnCutDst"),
             Ctl<QToolButton>(w, "btnUndoSrc")})
        QVERIFY(!b->isEnabled());
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"text"_s);
    RunEventLoop(50);
    QVERIFY(Ctl<QToolButton>(w, "btnClearDst")->isEnabled());
    QVERIFY(Ctl<QToolButton>(w, "btnPrintDst")->isEnabled());
    // Text alone is enough for Clear and Print, but Copy waits for a selection, which SelectAll
    // makes below.
    QVERIFY(!Ctl<QToolButton>(w, "btnCopyDst")->isEnabled());
    Ctl<TQuWebBrowser>(w, "quwbDst")->SelectAll();
    RunEventLoop(50);
    QVERIFY(Ctl<QToolButton>(w, "btnCopyDst")->isEnabled());
    QVERIFY(Ctl<QToolButton>(w, "btnCutDst")->isEnabled()); // the Cut button follows Copy
    QVERIFY(!Ctl<QToolButton>(w, "btnClearSrc")->isEnabled());

    Ctl<QToolButton>(w, "btnClearDst")->click();
    // The text is gone as soon as the click returns; the button's own state is read after another
    // turn of the loop.
    QVERIFY(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().isEmpty());
    RunEventLoop(50);
    QVERIFY(!Ctl<QToolButton>(w, "btnClearDst")->isEnabled());
}

void TestFmTrans::toolsFollowThePanes_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("button");
    // Each row names a pane, a change to it and the one button that has to come on because of it.
    QTest::newRow("text enables Clear") << u"quwbDst"_s << u"text"_s << u"btnClearDst"_s;
    QTest::newRow("a selection enables Copy") << u"quwbDst"_s << u"select"_s << u"btnCopyDst"_s;
    QTest::newRow("an edit enables Undo") << u"quwbSrc"_s << u"edit"_s << u"btnUndoSrc"_s;
}

// The pane tools take their state from the panes' signals as it changes,
// with no turn of the event loop.
void TestFmTrans::toolsFollowThePanes()
{
    QFETCH(QString, pane);
    QFETCH(QString, change);
    QFETCH(QString, button);
    auto w = NewWindow();
    auto *browser = w->findChild<TQuWebBrowser *>(pane);
    auto *tool = w->findChild<QToolButton *>(button);
    QVERIFY(browser && tool);
    QVERIFY(!tool->isEnabled());
    if (change == u"edit") {
        // Inserting through the editor adds a step to the document's undo history, and that step
        // is what the Undo button reports.
        browser->Editor()->insertPlainText(u"x"_s);
    } else {
        // The selection row needs this text too, since an empty pane has nothing to select.
        browser->SetText(u"text"_s);
        if (change == u"select")
            browser->SelectAll();
    }
    QVERIFY(tool->isEnabled());
}

// The title's timer ticks while a translation runs, and only then.
void TestFmTrans::busyTitleTicksOnlyWhileBusy()
{
    auto w = NewWindow();
    // Found by its object name, so renaming the timer in the window breaks this test.
    auto *timer = w->findChild<QTimer *>(u"tmrBusyTitle"_s);
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"Good morning"_s);
    FService->SetMode(TTestService::TMode::Slow);
    FService->SetSlowMs(300);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QVERIFY(Page(w)->Busy());
    // Read straight after the click, before the event loop has run: the timer starts with the
    // command itself, not with the reply.
    QVERIFY(timer->isActive());
    QTRY_VERIFY(!Page(w)->Busy());
    QVERIFY(!timer->isActive());
    // The last tick may have left the title red, so the end of the translation has to restore the
    // skin's colour.
    QCOMPARE(Ctl<QLabel>(w, "lblCap")->palette().color(QPalette::WindowText), CurrentSkin().CaptionText);
}

void TestFmTrans::paneMenus()
{
    auto w = NewWindow();
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"read only here"_s);
    Ctl<TQuWebBrowser>(w, "quwbDst")->SelectAll();
    // The menu brings its items up to date when it announces that it will open. Sending the signal
    // by hand does this without a popup on the screen.
    Q_EMIT Ctl<QMenu>(w, "pmDst")->aboutToShow();
    QVERIFY(Ctl<QAction>(w, "mniCopyDst")->isEnabled());
    QVERIFY(Ctl<QAction>(w, "mniCutDst")->isEnabled());
    QVERIFY(Ctl<QAction>(w, "mniSelectAllDst")->isEnabled());
    QVERIFY(Ctl<QAction>(w, "mniClearDst")->isEnabled());
    Q_EMIT Ctl<QMenu>(w, "pmSrc")->aboutToShow();
    // The source pane is empty, so the same items are off in its menu.
    QVERIFY(!Ctl<QAction>(w, "mniClearSrc")->isEnabled());
    QVERIFY(!Ctl<QAction>(w, "mniPrintSrc")->isEnabled());

    // The menu's Clear is the tool button's, whatever state the button shows.
    Ctl<QToolButton>(w, "btnClearDst")->setEnabled(false);
    // The item still clears with its tool button switched off, so it cannot work by clicking that
    // button: a click on a disabled button does nothing.
    Ctl<QAction>(w, "mniClearDst")->trigger();
    QVERIFY(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().isEmpty());
}

void TestFmTrans::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("toolWidth");
    // The numbers hang together. A pane is 21 narrower than the window, 414 - 21 = 393, and the
    // row lies 5 below the pane, 197 + 5 = 202. The page is 516 - 66 = 450 high, and the boxes sit
    // 21 above its end, at 429.
    QTest::newRow("414 x 516") << QSize(414, 516) << QSize(393, 197) << 202 << 429 << 0;
    // The window is 84 higher than in the first row, and the two panes share that equally: 197 +
    // 42 = 239.
    QTest::newRow("677 x 600") << QSize(677, 600) << QSize(656, 239) << 244 << 513 << 243;
}

void TestFmTrans::layout()
{
    QFETCH(QSize, size);
    QFETCH(QSize, pane);
    QFETCH(int, row);
    QFETCH(int, checks);
    QFETCH(int, toolWidth);
    auto w = NewWindow();
    w->resize(size);
    // A hidden widget gets its resize event when it is shown, so the layout is asked for directly
    // here.
    w->FormResize();
    QCOMPARE(Ctl<QWidget>(w, "qupnlText")->geometry(), QRect(10, 65, size.width() - 20, size.height() - 66));
    QCOMPARE(Ctl<QWidget>(w, "qupnlSrc")->size(), pane);
    QCOMPARE(Ctl<QWidget>(w, "qupnlDst")->size(), pane);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->y(), row);
    QWidget *page = Ctl<QWidget>(w, "qupnlText");
    QWidget *tools = Ctl<QWidget>(w, "qupnlTool");
    // The button may lie inside a strip, where its own y is relative to the strip. Mapping it to
    // the page makes it comparable with the pickers' row.
    QCOMPARE(Ctl<QToolButton>(w, "btnPrintDst")->mapTo(page, QPoint()).y(), row);
    QCOMPARE(Ctl<QCheckBox>(w, "chkWatch")->y(), checks);
    QCOMPARE(Ctl<QCheckBox>(w, "chkAutoCopy")->y(), checks);
    QCOMPARE(Ctl<QWidget>(w, "qupnlTool")->width(), toolWidth);
    // The title buttons keep their distance from the right edge: at a width of 414 Close stands at
    // 392 and Minimise at 360.
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnClose")->x(), size.width() - 22);
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnMin")->x(), size.width() - 54);
    QCOMPARE(w->Background().Size(), size);
    // In the narrow window the source strip has a width of 0, so the test of fitting inside
    // applies from 677 on.
    if (size.width() >= 677) {
        // Every tool button is inside its strip or page.
        auto right = [](QWidget *button, QWidget *in) {
            // The button's last pixel column, in the coordinates of the strip or page, must be
            // smaller than that one's width.
            return button->mapTo(in, QPoint(button->width() - 1, 0)).x();
        };
        QVERIFY(right(Ctl<QToolButton>(w, "btnPrintDst"), page) < page->width());
        QVERIFY(right(Ctl<QToolButton>(w, "btnPrintSrc"), tools) < tools->width());
    }
}

void TestFmTrans::resizeClampPerAxis()
{
    auto w = NewWindow();
    w->setGeometry(100, 100, 500, 600);
    // The chrome takes each point twice, in the window and on the screen. The calls below pass
    // both by hand, so no real mouse is needed.
    const QPoint origin = w->mapToGlobal(QPoint());

    // The left edge dragged far right: the width stops at 414, the right edge stays.
    Chrome(w)->MouseMove(QPoint(1, 100), origin + QPoint(1, 100));
    QCOMPARE(Chrome(w)->ResizeZone(), TResizeZone::rzLeft);
    QCOMPARE(w->cursor().shape(), Qt::SizeHorCursor);
    Chrome(w)->MouseDown(Qt::LeftButton, QPoint(1, 100), origin + QPoint(1, 100));
    QVERIFY(Chrome(w)->Resizing());
    Chrome(w)->MouseMove(QPoint(301, 100), origin + QPoint(301, 100));
    // The right edge lies at 100 + 500 = 600. A drag of 300 would leave a width of 200, so the
    // width is held at 414 and the left edge ends at 600 - 414 = 186.
    QCOMPARE(w->geometry(), QRect(186, 100, 414, 600));
    Chrome(w)->MouseUp();
    QVERIFY(!Chrome(w)->Resizing());

    // The bottom-right corner: each axis held on its own.
    Chrome(w)->MouseMove(QPoint(412, 597), w->mapToGlobal(QPoint(412, 597)));
    QCOMPARE(Chrome(w)->ResizeZone(), TResizeZone::rzBottomRight);
    const QPoint start = w->mapToGlobal(QPoint(412, 597));
    Chrome(w)->MouseDown(Qt::LeftButton, QPoint(412, 597), start);
    // The point in the window is left empty, because the screen position decides once a drag runs.
    // The width stays at 414 despite the -50, while the height takes the 40 and becomes 640.
    Chrome(w)->MouseMove(QPoint(), start + QPoint(-50, 40));
    QCOMPARE(w->geometry(), QRect(186, 100, 414, 640));
    Chrome(w)->MouseUp();

    // Away from the edges the cursor is the arrow and a press moves the window.
    Chrome(w)->MouseMove(QPoint(4, 100), w->mapToGlobal(QPoint(4, 100)));
    QCOMPARE(Chrome(w)->ResizeZone(), TResizeZone::rzNone);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

void TestFmTrans::titleDoubleClick()
{
    auto w = NewWindow();
    const QRect bounds(50, 60, 500, 600);
    w->setGeometry(bounds);
    // The band that answers a double click ends between these two heights: 23 is below it, and 22
    // is its last tested row.
    Chrome(w)->DoubleClick(QPoint(100, 23));
    QVERIFY(!Chrome(w)->Maximized());
    Chrome(w)->DoubleClick(QPoint(100, 22));
    QVERIFY(Chrome(w)->Maximized());
    QCOMPARE(w->geometry(), w->screen()->availableGeometry());
    // While maximised a press neither moves nor resizes, and the cursor stays.
    Chrome(w)->MouseMove(QPoint(1, 100), w->mapToGlobal(QPoint(1, 100)));
    QCOMPARE(Chrome(w)->ResizeZone(), TResizeZone::rzNone);
    // A second double click gives back the bounds from before, not some default size.
    Chrome(w)->DoubleClick(QPoint(100, 5));
    QVERIFY(!Chrome(w)->Maximized());
    QCOMPARE(w->geometry(), bounds);
}

void TestFmTrans::aboutTitle()
{
    // Texts given before the box is first made are its texts when it opens.
    auto w = NewWindow();
    w->ApplyLanguageSection(TLanguageSection({u"LBL_ABOUT=Über"_s, u"BTN_OK=Gut"_s}));
    // This second section has neither of the box's texts. Those of the first must last until the
    // box is made.
    w->ApplyLanguageSection(TLanguageSection({u"BTN_TEXT=T"_s}));
    QVERIFY(!w->findChild<TFmAbout *>());
    w->mniAbout1Click();
    // Without a name Ctl finds the box by its type.
    QCOMPARE(Ctl<TFmAbout>(w, nullptr)->lblAbout->text(), u"Über Quillory 5.3"_s);
    QCOMPARE(Ctl<TFmAbout>(w, nullptr)->btnOk->Caption(), u"Gut"_s);
    QTest::keyClick(Ctl<TFmAbout>(w, nullptr), Qt::Key_Return);

    auto fresh = NewWindow();
    fresh->mniAbout1Click();
    TFmAbout *about = Ctl<TFmAbout>(fresh, nullptr);
    QCOMPARE(about->lblAbout->text(), u"About Quillory 5.3"_s);
    QCOMPARE(about->btnOk->Caption(), u"OK"_s);
    // The box opens without waiting in a loop of its own; Enter closes it,
    // and so does Escape.
    QVERIFY(about->isVisible());
    // The menu item is off while the box is open and comes back when it closes, whichever key
    // closed it.
    QVERIFY(!Ctl<QAction>(fresh, "mniAbout1")->isEnabled());
    QTest::keyClick(about, Qt::Key_Escape);
    QVERIFY(!about->isVisible());
    QVERIFY(Ctl<QAction>(fresh, "mniAbout1")->isEnabled());
    fresh->mniAbout1Click();
    QVERIFY(about->isVisible());
    QTest::keyClick(about, Qt::Key_Return);
    QVERIFY(!about->isVisible());
    QVERIFY(Ctl<QAction>(fresh, "mniAbout1")->isEnabled());

    // A section applied to a box that is made already.
    fresh->ApplyLanguageSection(TLanguageSection({u"LBL_ABOUT=Über"_s, u"BTN_OK=Gut"_s}));
    QCOMPARE(about->lblAbout->text(), u"Über Quillory 5.3"_s);
    QCOMPARE(about->btnOk->Caption(), u"Gut"_s);
    // The section gives no Author, so there is no credit to show.
    QVERIFY(fresh->TranslatorCredit().isEmpty());
    fresh->ApplyLanguageSection(TLanguageSection({u"BTN_TEXT=T"_s}));
    QCOMPARE(about->lblAbout->text(), u"Über Quillory 5.3"_s); // composed once, not appended
}

void TestFmTrans::sectionApplied_data()
{
    QTest::addColumn<bool>("pageMadeBefore");
    // The rows cover both routes by which a text reaches the spreadsheet page: put into controls
    // that exist, or kept until the page is made.
    QTest::newRow("spreadsheet page made before") << true;
    QTest::newRow("spreadsheet page made after") << false;
}

void TestFmTrans::sectionApplied()
{
    QFETCH(bool, pageMadeBefore);
    auto w = NewWindow();
    if (pageMadeBefore)
        ShowPage(w, "btnExcel");
    // Catalogue entries have the form LANGn=code,name, numbered from 0, with LangCount saying how
    // many there are.
    w->ApplyLanguageSection(
        TLanguageSection({u"BTN_TRANS=Übersetzen"_s, u"BTN_SWAP=Tauschen"_s, u"MENU_COPY=Kopieren"_s,
            u"MENU_LANG=Sprache"_s, u"MSG_WAIT=Warten..."_s, u"Author=Anna"_s, u"LangName=Deutsch"_s,
            u"LangCount=3"_s, u"LANG0=auto,Erkennen"_s, u"LANG1=en,Englisch"_s, u"LANG2=de,Deutsch"_s}));
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnTrans")->Caption(), u"Übersetzen"_s);
    ShowPage(w, "btnExcel");
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnTrans2")->Caption(), u"Übersetzen"_s);
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnSwap")->toolTip(), u"Tauschen"_s);
    // BTN_SWAP changes the hint on the Text page; the one on the spreadsheet page is expected to
    // stay in English in both rows.
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnSwap2")->toolTip(), u"Swap translation language"_s);
    QCOMPARE(Ctl<QAction>(w, "mniCopySrc")->text(), u"Kopieren"_s);
    QCOMPARE(Ctl<QAction>(w, "mniCopyDst")->text(), u"Kopieren"_s);
    QCOMPARE(Ctl<QToolButton>(w, "btnCopyDst")->toolTip(), u"Kopieren"_s);
    QCOMPARE(Ctl<QToolButton>(w, "btnCopySrc")->toolTip(), u"Kopieren"_s);
    // The English word stays behind the translated one in this title.
    QCOMPARE(Ctl<QMenu>(w, "mniLanguage1")->title(), u"Sprache(Language)"_s);
    QCOMPARE(Page(w)->WaitText(), u"Warten..."_s);
    // Put together from LangName and Author, with a carriage return between the sentence and the
    // name.
    QCOMPARE(w->TranslatorCredit(), u"Language File [Deutsch] is translated by: \rAnna"_s);
    // The section's catalogue replaces the former one instead of adding to it, on both pages.
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->count(), 3);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst2")->count(), 3);
    QCOMPARE(w->Langs().At(2).Name, u"Deutsch"_s);
    QCOMPARE(Ctl<QCheckBox>(w, "chkWatch")->text(), u"Watch clipboard"_s); // not given: the design text stays
}

void TestFmTrans::schemes()
{
    auto w = NewWindow();
    Ctl<QAction>(w, "mniGreen1")->trigger();
    QCOMPARE(CurrentSkinIndex(), int(SkinGreen));
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnTrans")->FrameColorBottom(),
        SkinTable(SkinGreen).ButtonColors.FrameBottom);
    QCOMPARE(w->AboutBox()->btnOk->SelColorTop(), SkinTable(SkinGreen).ButtonColors.SelTop);
    // The corner is checked twice: in the prepared background picture, and below in the window as
    // it is really drawn.
    QCOMPARE(w->Background().Pixel(0, 0), SkinTable(SkinGreen).WindowBorder.rgb());
    QCOMPARE(w->grab().toImage().pixel(0, 0), SkinTable(SkinGreen).WindowBorder.rgb());
    QCOMPARE(
        Ctl<QLabel>(w, "lblCap")->palette().color(QPalette::WindowText), SkinTable(SkinGreen).CaptionText);
    QVERIFY(Ctl<QAction>(w, "mniGreen1")->isChecked());
    QVERIFY(!Ctl<QAction>(w, "mniBlue1")->isChecked());
    // A page made later wears the scheme too.
    ShowPage(w, "btnOption");
    QCOMPARE(
        Ctl<TQuSpeedButton>(w, "btnSave")->FrameColorBottom(), SkinTable(SkinGreen).ButtonColors.FrameBottom);
}

void TestFmTrans::rightClickOpensMenu()
{
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::mouseClick(Ctl<QLabel>(w, "lblCap"), Qt::RightButton, {}, QPoint(5, 5));
    // The menu is waited for, as it need not be open by the time the click returns.
    QTRY_VERIFY(Ctl<QMenu>(w, "pmTrans")->isVisible());
    // An open popup would take the next click for itself, so it is closed before the maximised
    // case.
    Ctl<QMenu>(w, "pmTrans")->close();
    Chrome(w)->ToggleMaximized();
    QTest::mouseClick(w.get(), Qt::RightButton, {}, QPoint(200, 30));
    QTRY_VERIFY(Ctl<QMenu>(w, "pmTrans")->isVisible()); // also while maximised
    Ctl<QMenu>(w, "pmTrans")->close();
    QVERIFY(!Ctl<QAction>(w, "mniShow1")->isVisible()); // the tray's item only

    // A right click in a pane is the pane's: the window's menu stays shut.
    auto *editor = Ctl<TQuWebBrowser>(w, "quwbSrc")->findChild<QTextEdit *>();
    QVERIFY(editor);
    // The events go to the viewport, the child of a QTextEdit that receives the mouse.
    QTest::mousePress(editor->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(editor->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    // Leaves time for a menu that would open late, as the checks above allow for, before the test
    // says that none did.
    QTest::qWait(100);
    QVERIFY(!Ctl<QMenu>(w, "pmTrans")->isVisible());
}

// The chosen languages are stored by code beside their places in the
// catalogue, whose order follows the interface language; the code decides
// at the next start, and a store with places only is read as before.
void TestFmTrans::lastLanguagesByCode()
{
    {
        auto w = NewWindow();
        Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
        Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
        Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"hello"_s);
        // Running a translation is what stores the chosen languages here.
        Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
        QTRY_VERIFY(!Page(w)->Busy());
    }
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QCOMPARE(reg.ReadString(u"LastSrcCode"_s), u"en"_s);
    QCOMPARE(reg.ReadString(u"LastDstCode"_s), u"de"_s);
    // The place of German in the catalogue as it is ordered with the tests' own locale. The loop
    // compares against it, and the last check returns to it.
    const int englishPlace = reg.ReadInteger(u"LastDst"_s);
    reg.CloseKey();

    for (const char *locale : {"fr_FR.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8"}) {
        // Set before the window is built, since the interface language, and with it the
        // catalogue's order, is settled at start.
        qputenv("LANG", locale);
        auto w = NewWindow();
        const auto *destination = Ctl<TLangComboBox>(w, "cbbDst");
        QCOMPARE(w->Langs().At(destination->currentIndex()).Code, u"de"_s);
        QCOMPARE(w->Langs().At(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex()).Code, u"en"_s);
        QVERIFY2(LangIndex(*w, u"de"_s) != englishPlace, locale); // the place alone would be wrong
    }
    // The environment belongs to the process. The older-store case below needs the first order
    // back, because a bare place means German only in that order.
    qputenv("LANG", "C");

    // Places only, as older stores have them.
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    // With both codes gone, LastSrc and LastDst are what the next start has to go by.
    QVERIFY(reg.DeleteValue(u"LastSrcCode"_s));
    QVERIFY(reg.DeleteValue(u"LastDstCode"_s));
    reg.CloseKey();
    auto w = NewWindow();
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), englishPlace);
}

// The window comes back where it was, as large, and maximised if it was;
// bounds off every screen are brought back onto one.
void TestFmTrans::windowPlaceRemembered()
{
    {
        auto w = NewWindow();
        // The first start shows the whole tool strip of the source pane.
        QVERIFY(w->width() >= 686);
        // The bounds are saved when the block ends and the window with them, although it was never
        // shown.
        w->setGeometry(40, 50, 640, 560);
    }
    {
        auto w = NewWindow();
        QCOMPARE(w->geometry(), QRect(40, 50, 640, 560));
        QVERIFY(!Chrome(w)->Maximized());
        // Left maximised on purpose, so that the next window has that state to restore.
        Chrome(w)->ToggleMaximized();
    }
    {
        auto w = NewWindow();
        QVERIFY(Chrome(w)->Maximized());
        Chrome(w)->ToggleMaximized();
        // The normal bounds were stored next to the maximised state. Leaving that state must not
        // give the size of the screen.
        QCOMPARE(w->geometry(), QRect(40, 50, 640, 560));
        // Wrong in both ways: far outside the screen, and smaller than the window may be. The next
        // start moves it back and raises the size to 414 by 516.
        w->setGeometry(30000, -4000, 300, 200);
    }
    auto w = NewWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(w->geometry()));
    QCOMPARE(w->size(), QSize(414, 516));
}

// Quit ends the program and saves, also with the close button set to go to
// the tray: the window accepts the close that Qt sends on the way out.
void TestFmTrans::quitIsNotTheCloseButton()
{
    WriteSetting(u"MinClose"_s, 1);
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Ctl<QCheckBox>(w, "chkAutoCopy")->setChecked(true);
    // A false return means the window declined the close event and was hidden instead.
    QVERIFY(!w->close()); // the close button: to the tray
    QVERIFY(!w->isVisible());
    w->show();
    // From here on the same close is accepted, which is the difference the test is about.
    w->Quit();
    QVERIFY(w->close());
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    // The window object still exists here, so the saving took place on quitting and not in its
    // destruction.
    QVERIFY(reg.ReadBool(u"CopyBack"_s));
}

void TestFmTrans::engineChangeRefreshesPickers_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("kept");
    // Both rows rest on the installed Apertium pairs: English to Spanish has to be there, and
    // English to German must not.
    QTest::newRow("a pair Apertium has") << u"en"_s << u"es"_s << true;
    QTest::newRow("a pair it lacks") << u"en"_s << u"de"_s << false;
}

// A saved engine change offers, on both pages, what the engine translates,
// and keeps the chosen pair where it can; the web service offers all again.
void TestFmTrans::engineChangeRefreshesPickers()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, kept);
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Makes the spreadsheet page, so that its pickers exist before the engine changes.
    ShowPage(w, "btnExcel");
    const int s = LangIndex(*w, from);
    const int d = LangIndex(*w, to);
    // The suffix turns "cbbSrc" into the name of either page's picker: nothing for the Text page,
    // "2" for the spreadsheet page.
    const QString pages[] = {QString(), u"2"_s};
    const auto picker = [&w](const QString &name) { return w->findChild<TLangComboBox *>(name); };
    const auto offered = [](TLangComboBox *box, int row) {
        // Languages that are not offered are hidden in the list, not taken out, so a picker's
        // index remains the place in the catalogue.
        return !qobject_cast<QListView *>(box->view())->isRowHidden(row);
    };
    for (const QString &page : pages) {
        picker(u"cbbSrc"_s + page)->setCurrentIndex(s);
        picker(u"cbbDst"_s + page)->setCurrentIndex(d);
    }
    const auto choose = [&w](const QString &engine) {
        ShowPage(w, "btnOption");
        auto *choice = Ctl<QComboBox>(w, "cmbEngine");
        // The choice alone changes nothing yet; Save puts the engine into force.
        choice->setCurrentIndex(choice->findData(engine));
        Ctl<TQuSpeedButton>(w, "btnSave")->Click();
    };

    choose(u"apertium"_s);
    for (const QString &page : pages) {
        TLangComboBox *source = picker(u"cbbSrc"_s + page);
        TLangComboBox *destination = picker(u"cbbDst"_s + page);
        // Detecting the language is offered: the text's language is told
        // on this computer.
        QTRY_VERIFY(!offered(source, LangIndex(*w, u"de"_s)));
        QVERIFY(offered(source, 0));
        QCOMPARE(source->currentIndex(), s);
        if (kept)
            QCOMPARE(destination->currentIndex(), d);
        else
            QVERIFY(destination->currentIndex() != d);
        // Whether the destination was kept or replaced, it must not rest on a hidden row.
        QVERIFY(offered(destination, destination->currentIndex()));
    }

    const int chosen = picker(u"cbbDst"_s)->currentIndex();
    choose(u"web"_s);
    for (const QString &page : pages) {
        QVERIFY(offered(picker(u"cbbSrc"_s + page), 0));
        QVERIFY(offered(picker(u"cbbDst"_s + page), LangIndex(*w, u"de"_s)));
        QCOMPARE(picker(u"cbbSrc"_s + page)->currentIndex(), s);
        // Going back to the web service does not bring German back: the destination picked under
        // Apertium stays.
        QCOMPARE(picker(u"cbbDst"_s + page)->currentIndex(), chosen);
    }
}

// With Apertium, a source to be detected is told on this computer; a
// language that does not reach the chosen destination takes the
// translation into one it reaches, and the destination picker follows.
void TestFmTrans::apertiumDetectionFollowed()
{
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ShowPage(w, "btnOption");
    auto *choice = Ctl<QComboBox>(w, "cmbEngine");
    choice->setCurrentIndex(choice->findData(u"apertium"_s));
    Ctl<TQuSpeedButton>(w, "btnSave")->Click();
    ShowPage(w, "btnText");
    auto *source = Ctl<TLangComboBox>(w, "cbbSrc");
    auto *destination = Ctl<TLangComboBox>(w, "cbbDst");
    // Automatic detection has to be on offer before it is chosen in the next step.
    QTRY_VERIFY(!qobject_cast<QListView *>(source->view())->isRowHidden(0));
    source->setCurrentIndex(0);
    destination->setCurrentIndex(LangIndex(*w, u"fr"_s));
    // While the language of the text is unknown French is accepted. It is given up after
    // detection, once the text proves to be Catalan.
    QCOMPARE(destination->currentIndex(), LangIndex(*w, u"fr"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")
        ->SetText(u"Els nens caminaven cap a la biblioteca vella cada dimarts."_s);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    // The limit is long because detection and the pipeline start real programs, and both must
    // finish within it.
    QTRY_VERIFY_WITH_TIMEOUT(!Page(w)->Busy(), 120000);
    QCOMPARE(destination->currentIndex(), LangIndex(*w, u"en"_s));
    // The source stays on automatic detection, so a next text in another language is detected
    // afresh.
    QCOMPARE(source->currentIndex(), 0);
    QVERIFY(!Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().isEmpty());
    QVERIFY(Page(w)->Tip());
    // The destination changed without the user's doing, so the tip has to name the language found
    // as well as the one used instead.
    QVERIFY2(Page(w)->Tip()->Text().contains(u"detected on this computer: Catalan"_s)
            && Page(w)->Tip()->Text().contains(u"translated into English"_s),
        qPrintable(Page(w)->Tip()->Text()));
}

// With the web service out of reach, the text is translated on this computer
// and the page says so.
void TestFmTrans::fallbackSaid()
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server again leaves an address at which
    // nothing listens, so a connection is refused quickly.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // Has to be set before the window is built, so that its service uses this address.
    qputenv("QUILLORY_SERVICE", u"http://127.0.0.1:%1"_s.arg(closed.serverPort()).toUtf8());
    closed.close();
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"es"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"The dog is big."_s);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    // Covers the failed request and the translation by Apertium after it; Busy lasts through both.
    QTRY_VERIFY_WITH_TIMEOUT(!Page(w)->Busy(), 60000);
    QVERIFY(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().startsWith(u"El perro es grande."_s));
    QVERIFY(Page(w)->Tip());
    QVERIFY2(Page(w)->Tip()->Text().contains(u"translated with Apertium on this computer"_s),
        qPrintable(Page(w)->Tip()->Text()));
}

// With Apertium chosen, the pair on the Text page has its pipeline running
// before the first translation, and a newly chosen pair gets its own. Quit
// ends their programs with the window, and nothing is said about them.
void TestFmTrans::apertiumPairStartedAhead()
{
    // QProcess warns with these words when it is destroyed while its program runs. The pattern
    // turns such a warning into a failure.
    QTest::failOnWarning(QRegularExpression(u"Destroyed while process"_s));
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"es"_s));
    ShowPage(w, "btnOption");
    auto *choice = Ctl<QComboBox>(w, "cmbEngine");
    choice->setCurrentIndex(choice->findData(u"apertium"_s));
    Ctl<TQuSpeedButton>(w, "btnSave")->Click();
    TApertiumBackend &apertium = w->Controller()->Apertium();
    // A pipeline counts once its programs run; being in the list is not enough. Names use
    // three-letter codes, so en and es appear as "eng-spa".
    const auto running = [&apertium](const QString &name) {
        for (TApertiumPipeline *pipeline : apertium.Pipelines())
            if (pipeline->Name() == name && pipeline->IsRunning())
                return true;
        return false;
    };
    // No translation has been asked for yet: saving the engine was enough to start the pair.
    QTRY_VERIFY(running(u"eng-spa"_s));
    ShowPage(w, "btnText");
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"ca"_s));
    QTRY_VERIFY(running(u"eng-cat"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"The house."_s);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QTRY_VERIFY_WITH_TIMEOUT(!Page(w)->Busy(), 60000);
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"La casa."_s);
    // Collected before quitting, because the pipelines that know the numbers go with the window.
    QList<qint64> ids;
    for (TApertiumPipeline *pipeline : apertium.Pipelines()) {
        // One start each shows that the translation used the pipeline already running.
        QCOMPARE(pipeline->StartCount(), 1);
        ids += pipeline->ProcessIds();
    }
    w->Quit();
    w.reset();
    // On Linux a running process has a directory under /proc. The check follows the destruction
    // directly, so the programs must have ended by the time reset returns.
    for (const qint64 id : std::as_const(ids))
        QVERIFY2(!QFile::exists(u"/proc/%1"_s.arg(id)), qPrintable(u"program %1 still there"_s.arg(id)));
}

// Quit takes the window away at once and ends Apertium's programs while the
// event loop goes on turning; the controller says when they have ended.
void TestFmTrans::quitEndsProgramsWithoutWaiting()
{
    QTest::failOnWarning(QRegularExpression(u"Destroyed while process"_s));
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"es"_s));
    ShowPage(w, "btnOption");
    auto *choice = Ctl<QComboBox>(w, "cmbEngine");
    choice->setCurrentIndex(choice->findData(u"apertium"_s));
    Ctl<TQuSpeedButton>(w, "btnSave")->Click();
    TApertiumBackend &apertium = w->Controller()->Apertium();
    // The list fills after Save, so it is tested for being empty before its first pipeline is
    // asked.
    QTRY_VERIFY(!apertium.Pipelines().isEmpty() && apertium.Pipelines().first()->IsRunning());
    QList<qint64> ids;
    for (TApertiumPipeline *pipeline : apertium.Pipelines())
        ids += pipeline->ProcessIds();
    QVERIFY(!ids.isEmpty());

    // A timer that fires at every idle turn of the event loop counts them.
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
    ticker.start(0);
    // Connected before Quit, so that an early signal is not missed.
    QSignalSpy ended(w->Controller(), &TTranslationController::programsEnded);
    w->Quit();
    // Checked without turning the loop: the window goes first and the programs may take longer.
    QVERIFY(!w->isVisible());
    QVERIFY(ended.wait(10000));
    // If Quit blocked until the programs were gone, the ticker would hardly get a turn before the
    // signal.
    QVERIFY2(turns >= 3, qPrintable(u"%1 turns"_s.arg(turns)));
    for (const qint64 id : std::as_const(ids))
        QVERIFY2(!QFile::exists(u"/proc/%1"_s.arg(id)), qPrintable(u"program %1 still there"_s.arg(id)));
}

// Creates the QApplication that widgets need. The class is declared in a source file, so the moc
// output has to be included after it.
QTEST_MAIN(TestFmTrans)
#include "tst_FmTrans.moc"
