/*
 * Tests global hotkeys from the grab up to the window that uses them. Some tests register a
 * combination directly and spy on the activated signal; the others set it through the stored
 * settings or the Options page and watch what the window does. Key() makes the presses from
 * outside the program, and Hold() lets another process take a combination first, so it has to run
 * before the registration that should be refused. What a test sets up is taken down in cleanup(),
 * so that no grab or setting reaches the next one.
 */
#include "look/BalloonTip.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/options/OptionsPage.h"
#include "panes/DocumentPane.h"
#include "platform/HotkeyText.h"
#include "platform/gui/GlobalHotkeys.h"
#include "platform/gui/GuiBackends.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

// Hotkeys on a real X server: grabs on the root window, key presses from
// xdotool (through XTest, as a keyboard would), and a second X client that
// holds a combination first. Ctrl+Alt+F1 to F12 never reach a client (the
// server switches consoles with them), so other combinations are used.
class TestGlobalHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pressFires_data();
    void pressFires();
    void unregisteredStaysQuiet();
    void takenByAnotherClient();
    void keyMissingFromTheMap();
    void showHideHotkeyOfTheWindow();
    void translateHotkeyOfTheWindow();
    void balloonWhenTaken();

private:
    void Key(const QString &keys);
    void Hold(const QStringList &args);

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    // Set by Hold() alone, so it is null in tests that need no second client.
    std::unique_ptr<QProcess> FHolder;
};

void TestGlobalHotkeys::initTestCase()
{
    // A skip in initTestCase() skips all the test functions, not just this one.
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (the test command starts one)");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    SetUpWindowTests();
}

void TestGlobalHotkeys::init()
{
    SetUpWindowTest(FConfig, FService);
}

// Runs after each test function and each data row, also after a failed one.
void TestGlobalHotkeys::cleanup()
{
    if (FHolder) {
        FHolder->kill();
        // The X server drops a client's grabs when its connection closes. Two tests hold
        // Ctrl+Alt+H, so the first holder has to be gone before the second starts.
        FHolder->waitForFinished(5000);
        FHolder.reset();
    }
    FService.reset();
    FConfig.reset();
}

void TestGlobalHotkeys::Key(const QString &keys)
{
    QProcess x;
    x.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, keys});
    // False when xdotool could not start as well as when it takes over ten seconds.
    QVERIFY(x.waitForFinished(10000));
    QCOMPARE(x.exitCode(), 0);
}

// Another X client takes the combination and keeps it until the test ends.
void TestGlobalHotkeys::Hold(const QStringList &args)
{
    FHolder = std::make_unique<QProcess>();
    FHolder->start(QStringLiteral(QUILLORY_KEY_HOLDER), args);
    QVERIFY(FHolder->waitForStarted());
    // A holder that exits early also ends the wait, and the comparison below then fails at once
    // instead of after the timeout. Reading "held" before going on means the test does not race
    // the holder for the combination.
    QTRY_VERIFY(FHolder->canReadLine() || FHolder->state() == QProcess::NotRunning);
    QCOMPARE(FHolder->readLine().trimmed(), QByteArray("held"));
}

void TestGlobalHotkeys::pressFires_data()
{
    QTest::addColumn<QString>("text");
    // The same combination twice: text is in the form the settings store, keys is in xdotool's X
    // key names. locks names a lock key to press before and after, or is empty.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("locks");
    QTest::newRow("Ctrl+Shift+F9") << u"Ctrl + Shift + F9"_s << u"ctrl+shift+F9"_s << QString();
    // An X key grab matches one exact modifier state, and Num Lock and Caps Lock count as
    // modifiers in it. A grab for Ctrl+Shift alone would miss a press made with a lock on.
    QTest::newRow("with Num Lock on") << u"Ctrl + Shift + F9"_s << u"ctrl+shift+F9"_s << u"Num_Lock"_s;
    QTest::newRow("with Caps Lock on") << u"Ctrl + Alt + K"_s << u"ctrl+alt+k"_s << u"Caps_Lock"_s;
    // Next is the X name of Page Down.
    QTest::newRow("Shift+Page Down") << u"Ctrl + Shift + Page Down"_s << u"ctrl+shift+Next"_s << QString();
    QTest::newRow("digit") << u"Ctrl + Alt + 7"_s << u"ctrl+alt+7"_s << QString();
}

void TestGlobalHotkeys::pressFires()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, locks);
    const auto hotkeys = CreateGlobalHotkeys();
    QVERIFY(hotkeys->IsAvailable());
    QSignalSpy fired(hotkeys.get(), &TGlobalHotkeys::activated);
    QCOMPARE(
        hotkeys->Register(7, HotkeyCombination(ParseHotkeyText(text))), TGlobalHotkeys::TResult::Registered);
    if (!locks.isEmpty())
        Key(locks);
    Key(keys);
    if (!locks.isEmpty())
        Key(locks);
    // Key() waits for xdotool without running the event loop, so the signal may still be on its
    // way; QTRY_COMPARE runs the loop until it arrives.
    QTRY_COMPARE(fired.count(), 1);
    // The signal carries the id given to Register(), here 7.
    QCOMPARE(fired.first().first().toInt(), 7);
}

void TestGlobalHotkeys::unregisteredStaysQuiet()
{
    const auto hotkeys = CreateGlobalHotkeys();
    QSignalSpy fired(hotkeys.get(), &TGlobalHotkeys::activated);
    const QKeyCombination combination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F9);
    QCOMPARE(hotkeys->Register(1, combination), TGlobalHotkeys::TResult::Registered);
    hotkeys->Unregister(1);
    QVERIFY(!hotkeys->IsRegistered(1));
    Key(u"ctrl+shift+F9"_s);
    // A signal that must not come cannot be waited for, so the event loop runs for a fixed 300 ms
    // in which a stray one would be counted.
    QTest::qWait(300);
    QCOMPARE(fired.count(), 0);
    // Released for others too: another client can take it now.
    Hold({u"F9"_s, u"ctrl"_s, u"shift"_s});
}

void TestGlobalHotkeys::takenByAnotherClient()
{
    Hold({u"h"_s, u"ctrl"_s, u"alt"_s});
    const auto hotkeys = CreateGlobalHotkeys();
    QCOMPARE(hotkeys->Register(1, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_H)),
        TGlobalHotkeys::TResult::Taken);
    // A refused registration leaves the id unused, so id 1 can be given again below.
    QVERIFY(!hotkeys->IsRegistered(1));
    // The same key with other modifiers is free.
    QCOMPARE(hotkeys->Register(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H)),
        TGlobalHotkeys::TResult::Registered);
}

// F13 and up are not on the usual keyboard maps: nothing can press them, so
// they fail like a taken key.
void TestGlobalHotkeys::keyMissingFromTheMap()
{
    const auto hotkeys = CreateGlobalHotkeys();
    // The result is NotSupported, not Taken, so a caller can tell a key the map lacks from one
    // that another client holds.
    QCOMPARE(hotkeys->Register(1, HotkeyCombination(ParseHotkeyText(u"Ctrl + Alt + F24"_s))),
        TGlobalHotkeys::TResult::NotSupported);
    QCOMPARE(hotkeys->Register(2, HotkeyCombination(ParseHotkeyText(u"F25"_s))),
        TGlobalHotkeys::TResult::NotSupported);
}

void TestGlobalHotkeys::showHideHotkeyOfTheWindow()
{
    {
        // Stored before the window is built, because the window grabs its keys during its start.
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteString(u"HotKeyShow"_s, u"Ctrl + Shift + F9"_s);
    }
    // Built with true, the window starts hidden, so the first press has to show it and the second
    // hide it. Being local, it is destroyed before cleanup() drops the service and the settings
    // folder.
    auto w = std::make_unique<TFmTrans>(true);
    QVERIFY(!w->isVisible());
    // The keys are grabbed once the start is finished.
    QTRY_VERIFY(w->StartFinished());
    Key(u"ctrl+shift+F9"_s);
    // Each change is awaited before the next press, since the same key both shows and hides.
    QTRY_VERIFY(w->isVisible());
    Key(u"ctrl+shift+F9"_s);
    QTRY_VERIFY(!w->isVisible());
}

void TestGlobalHotkeys::translateHotkeyOfTheWindow()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteString(u"HotkeyTrans"_s, u"Ctrl + Shift + F10"_s);
    }
    auto w = std::make_unique<TFmTrans>();
    w->show();
    // The keys are grabbed after the window's first paint.
    QTRY_VERIFY(w->StartFinished());
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"pressed"_s);
    // The Translate button names the key.
    QCOMPARE(Ctl<TQuSpeedButton>(w, "btnTrans")->toolTip(), u"Ctrl + Shift + F10"_s);
    Key(u"ctrl+shift+F10"_s);
    // The recorded request shows that the press led to a translation of the source text.
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QCOMPARE(FService->RequestTexts().first().trimmed(), u"pressed"_s);
}

void TestGlobalHotkeys::balloonWhenTaken()
{
    Hold({u"h"_s, u"ctrl"_s, u"alt"_s});
    auto w = std::make_unique<TFmTrans>();
    w->show();
    ShowPage(w, "btnOption");
    auto *page = Ctl<TOptionsPage>(w, "qupnlOption");
    auto *edit = Ctl<QLineEdit>(w, "edtHotkeyShow");
    edit->setText(u"Ctrl + Alt + H"_s);
    Ctl<TQuSpeedButton>(w, "btnSave")->Click();
    // Checked without a retry: the tip has to exist by the time Click() returns.
    QVERIFY(page->Tip());
    // Compared word for word, so a change to the program's message has to be made here too.
    QCOMPARE(page->Tip()->Text(), u"This hotkey key maybe occupied by another program"_s);
    page->Tip()->Window()->close();
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestGlobalHotkeys>(argc, argv);
}
#include "tst_GlobalHotkeys.moc"
