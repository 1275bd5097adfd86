/*
 * Clicks the Speak buttons of a real window and follows the speech through the signals of the
 * page's TSpeaker. NewWindow() picks the two languages, a test puts text into a pane, waits for
 * the button to be enabled and then clicks it. Signal spies are made before the click so that no
 * signal is missed, and the button's tooltip shows whether it stands for Speak or Stop. Without
 * the speech session the tests skip, though speakInBothPanes() first checks what needs no sound.
 */
#include "look/BalloonTip.h"
#include "look/LanguagePicker.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "panes/PaneView.h"
#include "speech/Speaker.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Speak in the panes' tool strips and menus, through the real speech
// service (scripts/speech-session.sh): the voice of the pane's language,
// Stop and Esc, and the balloon that names what is missing.
class TestPaneSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void speakInBothPanes_data();
    void speakInBothPanes();
    void stopAndEscEndIt_data();
    void stopAndEscEndIt();
    void otherPaneReplacesIt();
    void missingVoiceInABalloon();

private:
    std::unique_ptr<TFmTrans> NewWindow(const QString &from, const QString &to);

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    // Set once in initTestCase() and read by the tests, which skip when it is false.
    bool FSpeech = false;
};

void TestPaneSpeech::initTestCase()
{
    SetUpWindowTests();
    // The variable only has to be set and not empty; its value is not looked at here.
    FSpeech = !qEnvironmentVariableIsEmpty("QUILLORY_SPEECH_MONITOR");
}

void TestPaneSpeech::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestPaneSpeech::cleanup()
{
    // A balloon is a top-level window of its own, so one left open could reach into the next test.
    // It is matched by class name, which needs no declaration of the class here.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TBalloonWindow"))
            w->close();
    FService.reset();
    FConfig.reset();
}

// The languages are chosen before the window is shown. The arguments are language codes, which
// LangIndex() turns into positions in the pickers. The caller owns the window.
std::unique_ptr<TFmTrans> TestPaneSpeech::NewWindow(const QString &from, const QString &to)
{
    auto w = std::make_unique<TFmTrans>();
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, from));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, to));
    w->show();
    return w;
}

void TestPaneSpeech::speakInBothPanes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("language");
    QTest::newRow("source") << u"Src"_s << u"en"_s;
    QTest::newRow("destination") << u"Dst"_s << u"es"_s;
}

// Each pane's strip and menu have Speak, enabled with text in the pane;
// it speaks in the pane's language and shows Stop until the end.
void TestPaneSpeech::speakInBothPanes()
{
    QFETCH(QString, suffix);
    QFETCH(QString, language);
    auto w = NewWindow(u"en"_s, u"es"_s);
    // The suffix completes the object names: with "Src" these are btnSpeakSrc, mniSpeakSrc and
    // quwbSrc.
    auto *button = w->findChild<QToolButton *>(u"btnSpeak"_s + suffix);
    QVERIFY(button);
    QVERIFY(w->findChild<QAction *>(u"mniSpeak"_s + suffix));
    auto *pane = w->findChild<TQuWebBrowser *>(u"quwb"_s + suffix);
    pane->SetText(QString());
    // With an empty pane the button has to go disabled. This is polled, as the button may follow
    // the text a little later.
    QTRY_VERIFY(!button->isEnabled());
    // The checks above run without a speech service; the skip comes only where sound is needed.
    if (!FSpeech)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    pane->SetText(suffix == u"Src"_s ? u"The dog is big."_s : u"El perro es grande."_s);
    QTRY_VERIFY(button->isEnabled());
    // Kept to show at the end that the button has returned to exactly the hint it had before.
    const QString speakHint = button->toolTip();
    TSpeaker *speaker = Page(w)->Speaker();
    QSignalSpy sounded(speaker, &TSpeaker::soundStarted);
    QSignalSpy finished(speaker, &TSpeaker::finished);
    button->click();
    // Checked straight after the click, without running the event loop: speaking, the language and
    // the Stop hint must be in place by the time click() returns.
    QVERIFY(speaker->IsSpeaking());
    QCOMPARE(speaker->Language(), language);
    QCOMPARE(button->toolTip(), u"Stop speaking"_s);
    // wait() reacts to signals that arrive while it runs, so the start of the sound is awaited
    // first and the end after it.
    QVERIFY(sounded.wait(30000));
    QVERIFY(finished.wait(60000));
    QCOMPARE(button->toolTip(), speakHint);
    // Speech that went well leaves no balloon.
    QVERIFY(!Page(w)->Tip());
}

void TestPaneSpeech::stopAndEscEndIt_data()
{
    QTest::addColumn<bool>("esc");
    QTest::newRow("Stop") << false;
    QTest::newRow("Esc") << true;
}

void TestPaneSpeech::stopAndEscEndIt()
{
    if (!FSpeech)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    QFETCH(bool, esc);
    auto w = NewWindow(u"en"_s, u"es"_s);
    auto *pane = Ctl<TQuWebBrowser>(w, "quwbSrc");
    // Twenty repeats keep the speech going long enough to be stopped in the middle.
    pane->SetText(u"The children walked to the old library after school every Tuesday. "_s.repeated(20));
    auto *button = Ctl<QToolButton>(w, "btnSpeakSrc");
    QTRY_VERIFY(button->isEnabled());
    TSpeaker *speaker = Page(w)->Speaker();
    QSignalSpy sounded(speaker, &TSpeaker::soundStarted);
    QSignalSpy finished(speaker, &TSpeaker::finished);
    button->click();
    // Stopping only after sound has started tests the end of real playback, not of a request still
    // in preparation.
    QVERIFY(sounded.wait(30000));
    if (esc) {
        // The key goes to the pane's editor, where the focus would be when a user presses Esc.
        QTest::keyClick(pane->Editor(), Qt::Key_Escape);
    } else {
        button->click();
    }
    // No wait here: both ways of stopping have to emit finished before they return, and just once.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!speaker->IsSpeaking());
    QCOMPARE(button->toolTip(), u"Speak"_s);
}

// Speak in the other pane replaces what is being spoken.
void TestPaneSpeech::otherPaneReplacesIt()
{
    if (!FSpeech)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    auto w = NewWindow(u"en"_s, u"es"_s);
    // The source text is long, so it is still being spoken when the other pane's button is
    // clicked.
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"The dog is big. "_s.repeated(30));
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"El perro es grande."_s);
    auto *source = Ctl<QToolButton>(w, "btnSpeakSrc");
    auto *destination = Ctl<QToolButton>(w, "btnSpeakDst");
    QTRY_VERIFY(source->isEnabled() && destination->isEnabled());
    TSpeaker *speaker = Page(w)->Speaker();
    QSignalSpy sounded(speaker, &TSpeaker::soundStarted);
    QSignalSpy finished(speaker, &TSpeaker::finished);
    source->click();
    QVERIFY(sounded.wait(30000));
    destination->click();
    QCOMPARE(speaker->Language(), u"es"_s);
    // The source button has to drop its Stop hint at once, although the speaker itself goes on
    // with the other text.
    QCOMPARE(source->toolTip(), u"Speak"_s);
    QCOMPARE(destination->toolTip(), u"Stop speaking"_s);
    QVERIFY(finished.wait(60000));
    // A single finished covers both clicks: the speech that was replaced does not report an end of
    // its own.
    QCOMPARE(finished.count(), 1);
}

// No voice for the pane's language: a balloon names the language and what
// to install, and nothing is spoken.
void TestPaneSpeech::missingVoiceInABalloon()
{
    if (!FSpeech)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    // The source language is Galician, for which the speech session is expected to have no voice.
    auto w = NewWindow(u"gl"_s, u"es"_s);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"Os nenos camiñaban cara á vella biblioteca."_s);
    auto *button = Ctl<QToolButton>(w, "btnSpeakSrc");
    QTRY_VERIFY(button->isEnabled());
    TSpeaker *speaker = Page(w)->Speaker();
    QSignalSpy failed(speaker, &TSpeaker::failed);
    button->click();
    // The failure arrives through the event loop, after click() has returned, and the balloon may
    // follow it later still.
    QVERIFY(failed.wait(30000));
    QTRY_VERIFY(Page(w)->Tip());
    const QString said = Page(w)->Tip()->Text();
    QVERIFY2(said.contains(u"Galician"_s) && said.contains(u"speech-dispatcher"_s), qPrintable(said));
    QVERIFY(!speaker->IsSpeaking());
    // After a failure the button must offer Speak again, not stay on Stop.
    QCOMPARE(button->toolTip(), u"Speak"_s);
}

QTEST_MAIN(TestPaneSpeech)
#include "tst_PaneSpeech.moc"
