/*
 * Drives a whole TFmTrans window against a local test service and checks that translations are
 * recorded, listed, searched, opened again, reused and deleted. The per-test setup supplies new
 * configuration, service and history path, so a test makes its window in its own body, after init
 * has run. Translate fills the panes, clicks the button and waits for the controller to be idle
 * and, while history is kept, for the record to be announced. The tests then open the page with
 * ShowPage and poll the list, because its rows arrive through the event loop.
 */
#include "engine/TranslationController.h"
#include "history/History.h"
#include "look/BalloonTip.h"
#include "look/LanguagePicker.h"
#include "look/QuSpeedButton.h"
#include "options/Options.h"
#include "pages/history/HistoryPage.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The History page in the window: what the window keeps, the search as the
// user types, an entry put back into the Text page, deletion, and the
// Options page's switches.
class TestHistoryPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void searchAsTyped_data();
    void searchAsTyped();
    void clickPutsEntryBack();
    void secondTranslationFromMemory();
    void deleteOne();
    void keepSwitchedOff();

private:
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    // Holds the history file. cleanup leaves it alone: the folder lives until the next init
    // replaces it or the test object ends.
    std::unique_ptr<QTemporaryDir> FData;

    std::unique_ptr<TFmTrans> NewWindow() { return std::make_unique<TFmTrans>(); }
    void Translate(const std::unique_ptr<TFmTrans> &w, const QString &text, const QString &from = u"en"_s,
        const QString &to = u"de"_s)
    {
        Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, from));
        Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, to));
        Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(text);
        // Made before the click, so that a record announced while the click is still being handled
        // is counted too.
        QSignalSpy recorded(w->History(), &THistory::recorded);
        Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
        QTRY_VERIFY(!w->Controller()->Busy());
        // With keeping switched off no record is awaited; keepSwitchedOff depends on this.
        if (w->History()->Keep())
            QTRY_COMPARE(recorded.size(), 1);
    }
    // The list's rows once the page shows the answer to its search.
    QStringList Rows(const std::unique_ptr<TFmTrans> &w)
    {
        // A snapshot with no wait of its own: QTRY_COMPARE around a call evaluates it again at
        // each poll.
        auto *list = Ctl<QListWidget>(w, "lstHistory");
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows.append(list->item(i)->text());
        return rows;
    }
};

void TestHistoryPage::initTestCase()
{
    SetUpWindowTests();
}

void TestHistoryPage::init()
{
    SetUpWindowTest(FConfig, FService);
    FData = std::make_unique<QTemporaryDir>();
    // A new path for each data row as well, so entries of an earlier row cannot appear in the
    // list.
    qputenv("QUILLORY_HISTORY", QFile::encodeName(FData->filePath(u"history.sqlite"_s)));
}

void TestHistoryPage::cleanup()
{
    qputenv("QUILLORY_HISTORY", "off");
    FService.reset();
    FConfig.reset();
}

void TestHistoryPage::searchAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("nothing typed, newest first")
        << QString()
        << QStringList {u"[en → fr] green tree  →  GREEN TREE"_s, u"[en → de] red wine  →  RED WINE"_s};
    // "gre" has to find "green" by its beginning. A search with no match expects an empty list,
    // not the notice row that keepSwitchedOff expects.
    QTest::newRow("the start of a word")
        << u"gre"_s << QStringList {u"[en → fr] green tree  →  GREEN TREE"_s};
    QTest::newRow("no match") << u"blue"_s << QStringList {};
}

void TestHistoryPage::searchAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    auto w = NewWindow();
    QVERIFY(w->History());
    Translate(w, u"red wine"_s);
    Translate(w, u"green tree"_s, u"en"_s, u"fr"_s);
    ShowPage(w, "btnHistory");
    auto *page = Ctl<THistoryPage>(w, "qupnlHistory");
    QVERIFY(!page->isHidden());
    QVERIFY(Ctl<QWidget>(w, "qupnlText")->isHidden());
    // Both entries must be listed before the spy is made, or the answer to opening the page could
    // pass for an answer to the typing.
    QTRY_COMPARE(Rows(w).size(), 2);
    QSignalSpy listed(page, &THistoryPage::listed);
    for (const QChar c : typed)
        QTest::keyClick(Ctl<QLineEdit>(w, "edtHistSearch"), c.toLatin1());
    // Only the answer to the last key is shown; those typed over are dropped.
    if (!typed.isEmpty())
        QTRY_VERIFY(listed.size() >= 1);
    QTRY_COMPARE(Rows(w), rows);
}

void TestHistoryPage::clickPutsEntryBack()
{
    auto w = NewWindow();
    Translate(w, u"Good morning"_s, u"en"_s, u"fr"_s);
    Translate(w, u"something else"_s, u"de"_s, u"es"_s);
    ShowPage(w, "btnHistory");
    auto *list = Ctl<QListWidget>(w, "lstHistory");
    QTRY_COMPARE(list->count(), 2);
    // The newest entry is row 0, so row 1 is "Good morning" from en to fr. The later translation
    // left de and es selected, so text and both languages have to change.
    const QRect row = list->visualItemRect(list->item(1));
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnText")->StatusDown());
    QVERIFY(!Ctl<QWidget>(w, "qupnlText")->isHidden());
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"Good morning"_s);
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"GOOD MORNING"_s);
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbSrc")->currentIndex(), LangIndex(*w, u"en"_s));
    QCOMPARE(Ctl<TLangComboBox>(w, "cbbDst")->currentIndex(), LangIndex(*w, u"fr"_s));
}

void TestHistoryPage::secondTranslationFromMemory()
{
    auto w = NewWindow();
    Translate(w, u"Good morning\nGood night"_s);
    QCOMPARE(FService->Requests().size(), 1);
    Translate(w, u"Good morning\nGood night"_s);
    // Still one request: both lines of the repeated text came from the history, which the tip then
    // reports as 2 lines.
    QCOMPARE(FService->Requests().size(), 1);
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"GOOD MORNING\nGOOD NIGHT\n"_s);
    QVERIFY(Page(w)->Tip());
    QVERIFY2(Page(w)->Tip()->Text().contains(u"2 lines were taken from earlier translations."_s),
        qPrintable(Page(w)->Tip()->Text()));
}

void TestHistoryPage::deleteOne()
{
    auto w = NewWindow();
    Translate(w, u"first"_s);
    Translate(w, u"second"_s);
    ShowPage(w, "btnHistory");
    auto *list = Ctl<QListWidget>(w, "lstHistory");
    QTRY_COMPARE(list->count(), 2);
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnHistDelete")->isEnabled());
    list->setCurrentRow(0);
    // Setting the current row is not a click, so the page's click handler is called directly; the
    // button is expected to be enabled only after it.
    Ctl<THistoryPage>(w, "qupnlHistory")->lstHistoryClick(list->item(0));
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnHistDelete")->isEnabled());
    Ctl<TQuSpeedButton>(w, "btnHistDelete")->Click();
    QTRY_COMPARE(Rows(w), QStringList {u"[en → de] first  →  FIRST"_s});
}

void TestHistoryPage::keepSwitchedOff()
{
    auto w = NewWindow();
    ShowPage(w, "btnHistory");
    auto *keep = Ctl<QCheckBox>(w, "chkKeepHistory");
    auto *reuse = Ctl<QCheckBox>(w, "chkReuse");
    QVERIFY(keep->isChecked());
    QVERIFY(reuse->isChecked());
    keep->click();
    QVERIFY(!w->History()->Keep());
    // Stored at once.
    TOptions stored;
    // A second TOptions reads the stored settings, so this checks what was written and not the
    // window's own copy.
    stored.Load();
    QVERIFY(!stored.historyKeep);
    QVERIFY(stored.historyReuse);
    ShowPage(w, "btnText");
    Translate(w, u"not kept"_s);
    ShowPage(w, "btnHistory");
    QSignalSpy listed(Ctl<THistoryPage>(w, "qupnlHistory"), &THistoryPage::listed);
    // QCOMPARE below reads the rows just once, so the listing has to have arrived first.
    QTRY_VERIFY(listed.size() >= 1);
    QCOMPARE(Rows(w), QStringList {u"No translation kept yet."_s});
}

QTEST_MAIN(TestHistoryPage)
#include "tst_HistoryPage.moc"
