#include "document/DocumentTranslation.h"
#include "languages/LanguageData.h"
#include "look/BalloonTip.h"
#include "look/Fonts.h"
#include "look/LanguagePicker.h"
#include "look/QuSpeedButton.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "support/MixedText.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

using TMode = TTestService::TMode;

namespace { } // namespace

// The Text page's long translations: the balloon when parts failed, the
// refusal of the detection entry as a destination, progress and Stop, and
// the destination a first start offers.
class TestTextPageLong : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void failedPartsShownInABalloon();
    void textComesBackWhole_data();
    void textComesBackWhole();
    void detectionRefusedAsDestination();
    void detectionRefusedBySwap();
    void progressAndStop_data();
    void progressAndStop();
    void firstStartDestination_data();
    void firstStartDestination();

private:
    std::unique_ptr<TFmTrans> NewWindow(int lines);
    QString Line(int i) const { return QString(1100, QChar(u'a' + i)); }

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestTextPageLong::initTestCase()
{
    SetUpWindowTests();
}

void TestTextPageLong::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestTextPageLong::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TBalloonWindow"))
            w->close();
    FService.reset();
    FConfig.reset();
}

// A window translating English to German, with a source of lines that each
// need a request of their own.
std::unique_ptr<TFmTrans> TestTextPageLong::NewWindow(int lines)
{
    auto w = std::make_unique<TFmTrans>();
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    QString text;
    for (int i = 0; i < lines; ++i)
        text += Line(i) + u'\n';
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(text);
    return w;
}

void TestTextPageLong::failedPartsShownInABalloon()
{
    auto w = NewWindow(12);
    QList<TMode> script(12, TMode::Normal);
    script[4] = TMode::ServerError;
    FService->SetScript(script);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QTRY_VERIFY(!Page(w)->Busy());
    QCOMPARE(FService->Requests().size(), 12);
    const QStringList lines = Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().split(u'\n', Qt::SkipEmptyParts);
    // The part that failed, and only it, keeps its source text in its place.
    // Requests run side by side, so the fifth to arrive may carry any line.
    const QString failed = FService->Requests().at(4).Text.trimmed();
    QCOMPARE(lines.size(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(lines[i], Line(i) == failed ? Line(i) : Line(i).toUpper());
    QVERIFY(Page(w)->Tip());
    QCOMPARE(Page(w)->Tip()->Text(),
        u"1 of 12 parts could not be translated: the service answered 500 Internal Server Error."_s);

    // In German, the sentence and its reason alike.
    w->ApplyLanguageSection(TLanguageSection(LoadLanguageData(u"0407"_s).value_or(QStringList())));
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    FService->ClearRequests(); // the script counts from the first request on
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QTRY_VERIFY(!Page(w)->Busy());
    QVERIFY(Page(w)->Tip());
    QCOMPARE(Page(w)->Tip()->Text(),
        u"1 von 12 Teilen konnten nicht übersetzt werden: der Dienst antwortete 500 Internal Server Error."_s);
}

void TestTextPageLong::textComesBackWhole_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::newRow("echoing") << TMode::Normal;
    QTest::newRow("public") << TMode::Public;
}

void TestTextPageLong::textComesBackWhole()
{
    QFETCH(TMode, mode);
    FService->SetMode(mode);
    auto w = NewWindow(0);
    const QString text = MixedText(64 * 1024);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(text);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QTRY_VERIFY_WITH_TIMEOUT(!Page(w)->Busy(), 60000);
    const QString shown = Ctl<TQuWebBrowser>(w, "quwbDst")->GetText();
    // The same lines, each translated or kept, none lost or glued to another.
    const QStringList lines = shown.split(u'\n', Qt::SkipEmptyParts);
    const QStringList sourceLines =
        Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), sourceLines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(TTestService::Unmark(CompactText(lines[i], true)),
            TTestService::Unmark(CompactText(sourceLines[i], true)));
    QVERIFY(Page(w)->Tip()); // the word too long for any request, and in public mode the 500s
}

void TestTextPageLong::detectionRefusedAsDestination()
{
    auto w = NewWindow(1);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(0);
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QVERIFY(!Page(w)->Busy());
    QVERIFY(FService->Requests().isEmpty());
    QVERIFY(Page(w)->Tip());
    QCOMPARE(Page(w)->Tip()->Text(), u"Please choose the language to translate into."_s);

    // The click that comes back to the window takes the balloon's activation
    // and closes it; the balloon is freed only later, after that click has
    // pressed Translate again.
    TMyTipInfo *first = Page(w)->Tip();
    first->Window()->close();
    QVERIFY(Page(w)->Tip() == first && !first->Window());
    Ctl<TQuSpeedButton>(w, "btnTrans")->Click();
    QVERIFY(Page(w)->Tip() && Page(w)->Tip() != first);
    QVERIFY(Page(w)->Tip()->Window()->isVisible());
    QVERIFY(FService->Requests().isEmpty());
}

// Swap with detection as the source would put it on the destination side:
// it is refused with a balloon, and nothing moves.
void TestTextPageLong::detectionRefusedBySwap()
{
    auto w = NewWindow(1);
    auto *source = Ctl<TLangComboBox>(w, "cbbSrc");
    auto *destination = Ctl<TLangComboBox>(w, "cbbDst");
    source->setCurrentIndex(0);
    const int before = destination->currentIndex();
    Ctl<TQuSpeedButton>(w, "btnSwap")->Click();
    QCOMPARE(source->currentIndex(), 0);
    QCOMPARE(destination->currentIndex(), before);
    QVERIFY(Page(w)->Tip());
    QCOMPARE(Page(w)->Tip()->Text(), u"Automatic detection cannot be the language to translate into."_s);
}

void TestTextPageLong::progressAndStop_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stop button") << false;
    QTest::newRow("Esc in the source pane") << true;
}

void TestTextPageLong::progressAndStop()
{
    QFETCH(bool, escape);
    auto w = NewWindow(10);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    FService->SetDelayMs(300);
    TQuSpeedButton *button = Ctl<TQuSpeedButton>(w, "btnTrans");
    button->Click();
    QVERIFY(Page(w)->Busy());
    QCOMPARE(button->Caption(), u"Stop"_s);
    QVERIFY(button->isEnabled());
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"Translating… 0 of 10"_s);
    QTRY_VERIFY(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().startsWith(u"Translating… "_s)
        && !Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().contains(u" 0 of"_s));

    if (escape) {
        QTextEdit *editor = Ctl<TQuWebBrowser>(w, "quwbSrc")->Editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Escape);
    } else {
        button->Click();
    }
    QTRY_VERIFY(!Page(w)->Busy());
    QCOMPARE(button->Caption(), u"Translate"_s);
    QVERIFY(button->isEnabled());
    QVERIFY(!button->StatusDown());
    QVERIFY(!Page(w)->Tip());
    // What came back, in place, then the rest of the source as it was.
    const int sent = int(FService->Requests().size());
    QVERIFY(sent < 10);
    QString expected;
    for (int i = 0; i < 10; ++i)
        expected += (i < sent ? Line(i).toUpper() : Line(i)) + u'\n';
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), expected);
}

void TestTextPageLong::firstStartDestination_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("code");
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << u"de"_s;
    QTest::newRow("C") << QByteArray("C") << u"en"_s;
}

void TestTextPageLong::firstStartDestination()
{
    QFETCH(QByteArray, lang);
    QFETCH(QString, code);
    qputenv("LANG", lang);
    const auto restore = qScopeGuard([] { qputenv("LANG", "C"); });
    TFmTrans w;
    const int expected = LangIndex(w, code);
    QVERIFY(expected > 0);
    QCOMPARE(w.findChild<TLangComboBox *>(u"cbbDst"_s)->currentIndex(), expected);
    QCOMPARE(w.findChild<TLangComboBox *>(u"cbbSrc"_s)->currentIndex(), 0);
}

QTEST_MAIN(TestTextPageLong)
#include "tst_TextPageLong.moc"
