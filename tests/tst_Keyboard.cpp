#include "look/FmAbout.h"
#include "look/LanguagePicker.h"
#include "panes/DocumentPane.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"

#include <QCheckBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// The main window driven from the keyboard on a real X server: keys come
// from xdotool through the server, as a keyboard's do; the window translates
// through the loopback service.
class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tabIsText();
    void focusLeavesPane_data();
    void focusLeavesPane();
    void translateKeys_data();
    void translateKeys();
    void escapeClosesAbout();
    void focusMark_data();
    void focusMark();

private:
    std::unique_ptr<TFmTrans> NewWindow();
    void Key(const QString &keys);

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestKeyboard::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (the test command starts one)");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    SetUpWindowTests();
}

void TestKeyboard::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestKeyboard::cleanup()
{
    FService.reset();
    FConfig.reset();
}

// The window shown and active, so the server's key events reach it.
std::unique_ptr<TFmTrans> TestKeyboard::NewWindow()
{
    auto w = std::make_unique<TFmTrans>();
    w->show();
    w->activateWindow();
    // The server's keyboard focus has come to the window.
    if (!QTest::qWaitFor([&w] { return QGuiApplication::focusWindow() == w->windowHandle(); }))
        qWarning("the window did not get the keyboard focus");
    return w;
}

void TestKeyboard::Key(const QString &keys)
{
    QProcess x;
    x.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, keys});
    QVERIFY(x.waitForFinished(10000));
    QCOMPARE(x.exitCode(), 0);
}

namespace {

QWidget *Focusable(const std::unique_ptr<TFmTrans> &w, const QString &name)
{
    if (name.startsWith(u"quwb"_s))
        return Ctl<TQuWebBrowser>(*w, name.toLatin1().constData())->Editor();
    return Ctl<QWidget>(*w, name.toLatin1().constData());
}

} // namespace

// Tab in a pane is text, and the focus stays there.
void TestKeyboard::tabIsText()
{
    auto w = NewWindow();
    QTextEdit *editor = Ctl<TQuWebBrowser>(w, "quwbSrc")->Editor();
    // The keyboard starts in the source pane.
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    Key(u"a"_s);
    Key(u"Tab"_s);
    Key(u"b"_s);
    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"a\tb"_s);
    QCOMPARE(QApplication::focusWidget(), editor);
}

void TestKeyboard::focusLeavesPane_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("to");
    QTest::newRow("Ctrl+Tab from the source pane") << u"quwbSrc"_s << u"ctrl+Tab"_s << u"cbbSrc"_s;
    QTest::newRow("Shift+Tab from the source pane") << u"quwbSrc"_s << u"shift+Tab"_s << u"btnHistory"_s;
    QTest::newRow("Ctrl+Shift+Tab from the source pane")
        << u"quwbSrc"_s << u"ctrl+shift+Tab"_s << u"btnHistory"_s;
    QTest::newRow("Ctrl+Tab from the destination pane") << u"quwbDst"_s << u"ctrl+Tab"_s << u"chkWatch"_s;
    QTest::newRow("Shift+Tab from the destination pane") << u"quwbDst"_s << u"shift+Tab"_s << u"btnTrans"_s;
    QTest::newRow("Tab from Translate into the destination pane")
        << u"btnTrans"_s << u"Tab"_s << u"quwbDst"_s;
    QTest::newRow("Tab from a picker to the swap button") << u"cbbSrc"_s << u"Tab"_s << u"btnSwap"_s;
}

// Ctrl+Tab and Shift+Tab leave a pane and nothing is typed into it; Tab
// goes down the page.
void TestKeyboard::focusLeavesPane()
{
    QFETCH(QString, from);
    QFETCH(QString, keys);
    QFETCH(QString, to);
    auto w = NewWindow();
    Focusable(w, from)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Focusable(w, from));
    Key(keys);
    QTRY_COMPARE(QApplication::focusWidget(), Focusable(w, to));
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), QString());
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), QString());
}

void TestKeyboard::translateKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    QTest::newRow("Ctrl+Enter in the source pane") << u"quwbSrc"_s << u"ctrl+Return"_s;
    QTest::newRow("Ctrl+Enter of the keypad") << u"quwbSrc"_s << u"ctrl+KP_Enter"_s;
    QTest::newRow("F5 in the source pane") << u"quwbSrc"_s << u"F5"_s;
    QTest::newRow("F5 on a picker") << u"cbbDst"_s << u"F5"_s;
    QTest::newRow("Ctrl+Enter in the destination pane") << u"quwbDst"_s << u"ctrl+Return"_s;
}

// Ctrl+Enter and F5 do what the Translate button does.
void TestKeyboard::translateKeys()
{
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    auto w = NewWindow();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"Good morning"_s);
    Focusable(w, focus)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Focusable(w, focus));
    Key(keys);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QCOMPARE(FService->RequestTexts().first().trimmed(), u"Good morning"_s);
    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().trimmed(),
        TTestService::PseudoTranslate(u"Good morning"_s));
    // No line break went into the source.
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"Good morning"_s);
}

void TestKeyboard::escapeClosesAbout()
{
    auto w = NewWindow();
    w->ShowAbout();
    TFmAbout *about = Ctl<TFmAbout>(w, nullptr);
    about->activateWindow();
    // The server's keyboard focus has come to the box.
    QTRY_COMPARE(QGuiApplication::focusWindow(), about->windowHandle());
    QVERIFY(!Ctl<QAction>(w, "mniAbout1")->isEnabled());
    Key(u"Escape"_s);
    QTRY_VERIFY(!about->isVisible());
    QVERIFY(Ctl<QAction>(w, "mniAbout1")->isEnabled());
    // It opens again, and Enter closes it as before.
    w->ShowAbout();
    about->activateWindow();
    // The server's keyboard focus has come to the box.
    QTRY_COMPARE(QGuiApplication::focusWindow(), about->windowHandle());
    Key(u"Return"_s);
    QTRY_VERIFY(!about->isVisible());
}

void TestKeyboard::focusMark_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("keys");
    // A picker shows its choice highlighted while it has the focus, from
    // the mouse too; the others show nothing then.
    QTest::addColumn<bool>("markedByFocusAlone");
    QTest::newRow("Translate") << u"btnTrans"_s << u"cbbDst"_s << u"Tab"_s << false;
    QTest::newRow("swap") << u"btnSwap"_s << u"cbbSrc"_s << u"Tab"_s << false;
    QTest::newRow("page button") << u"btnText"_s << u"btnExcel"_s << u"shift+Tab"_s << false;
    QTest::newRow("check box") << u"chkWatch"_s << u"chkAutoCopy"_s << u"shift+Tab"_s << false;
    QTest::newRow("picker") << u"cbbDst"_s << u"btnSwap"_s << u"Tab"_s << true;
}

// A control reached with the keyboard shows a focus mark; the same control
// focused otherwise (a click) looks as without the focus.
void TestKeyboard::focusMark()
{
    QFETCH(QString, control);
    QFETCH(QString, from);
    QFETCH(QString, keys);
    QFETCH(bool, markedByFocusAlone);
    auto w = NewWindow();
    QWidget *target = Focusable(w, control);
    QTRY_VERIFY(!target->hasFocus());
    const QImage unfocused = target->grab().toImage();

    if (!markedByFocusAlone) {
        target->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QCOMPARE(target->grab().toImage(), unfocused);
    }

    Focusable(w, from)->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), Focusable(w, from));
    Key(keys);
    QTRY_VERIFY(target->hasFocus());
    const QImage marked = target->grab().toImage();
    QCOMPARE(marked.size(), unfocused.size());
    QVERIFY(marked != unfocused);
    // The mark is a dotted ring: along its top row, changed pixels alternate
    // with unchanged ones.
    int alternations = 0;
    for (int y = 0; y < marked.height() && alternations == 0; ++y) {
        int changes = 0;
        bool last = false;
        for (int x = 0; x < marked.width(); ++x) {
            const bool changed = marked.pixel(x, y) != unfocused.pixel(x, y);
            if (changed && !last)
                ++changes;
            last = changed;
        }
        if (changes >= 3)
            alternations = changes;
    }
    QVERIFY2(alternations >= 3, "no dotted line in the focus mark");

    // Leaving it takes the mark away.
    Focusable(w, from)->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!target->hasFocus());
    if (!markedByFocusAlone)
        QCOMPARE(target->grab().toImage(), unfocused);
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestKeyboard>(argc, argv);
}

#include "tst_Keyboard.moc"
