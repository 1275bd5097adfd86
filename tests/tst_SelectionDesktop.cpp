/*
 * Selects text in other programs, presses the program's global hotkeys and checks the popup, the
 * text pasted back and the clipboard left behind. Each test starts with a new configuration and
 * service; StartWindow stores the hotkeys and the engine and then builds the window, so anything
 * the window reads from the environment has to be set before that call. Most tests put a selection
 * in place next, press a key and wait for the shown or replaced signal. ReadEditor overwrites the
 * clipboard, so checks of the clipboard come before it.
 */
#include "look/LanguagePicker.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "panes/DocumentPane.h"
#include "platform/gui/DesktopSelection.h"
#include "platform/gui/SelectionPaste.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"
#include "window/FmSelection.h"
#include "window/SelectionTranslation.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// These have to name the same keys as the hotkeys that StartWindow stores, written the way xdotool
// wants them.
const QString SelKeys = u"ctrl+shift+F11"_s;
const QString ReplaceKeys = u"ctrl+shift+F12"_s;
const QString Sentence = u"The dog is big."_s;
const QString Translated = u"El perro es grande."_s;

// A program of the test, run to its end; its standard output. The event
// loop runs meanwhile: the program may ask the window for the clipboard.
QByteArray Run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    // Gives an empty array when the program does not start. One still running after 20 seconds is
    // killed, and whatever it wrote until then is returned, so callers see a failure only as
    // missing output.
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    if (!input.isNull())
        p.write(input);
    // Closing the input is what lets a program that reads to the end of its input, such as xclip
    // -i, go on.
    p.closeWriteChannel();
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 20000))
        p.kill();
    return p.readAllStandardOutput();
}

// Asks the process to end, kills it after 5 seconds, and leaves the pointer null. A null pointer
// is accepted, so cleanup can call this whichever programs a test started.
void Stop(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
    process.reset();
}

} // namespace

// The selection of other programs on a real X server under a window
// manager (openbox): real editors (mousepad, LibreOffice Writer, xterm),
// keys from xdotool, the clipboard read back with xclip, translations by
// Apertium on this computer.
class TestSelectionDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void popupWithTheTranslation();
    void popupKeptOnTheScreen_data();
    void popupKeptOnTheScreen();
    void nothingToTranslate_data();
    void nothingToTranslate();
    void secretNeverRead();
    void ownerBounded_data();
    void ownerBounded();
    void replacedInTheEditor_data();
    void replacedInTheEditor();
    void replacedWhileTheHotkeyIsHeld();
    void replacedInWriter();
    void replacedInTheTerminal();
    void focusMovedDuringTranslation();
    void failureLeavesTheSelection_data();
    void failureLeavesTheSelection();

private:
    void Key(const QString &keys);
    // A window of the test's programs by its class, shown and with the focus.
    QString Activate(const QString &windowClass);
    // Starts mousepad on a file holding text, with all of it selected.
    QString StartMousepad(const QString &text);
    // What the editor's window holds: all of it selected and copied.
    QString ReadEditor(const QString &window);
    // An owner of PRIMARY or the clipboard through xclip.
    void Own(const QString &selection, const QByteArray &data, const QString &target = {});
    QByteArray ReadClipboard(const QString &target = {});
    void StartWindow(const QString &engine, const QString &from, const QString &to);
    // Valid only after StartWindow, as FWindow is null until then.
    TSelectionTranslation *Selection() const { return FWindow->SelectionTranslation(); }

    // The window manager lives as long as the class; the configuration, service, window and
    // programs below are replaced for each test.
    std::unique_ptr<QProcess> FManager;
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<TFmTrans> FWindow;
    std::unique_ptr<QProcess> FEditor;
    std::unique_ptr<QProcess> FOwner;
    // One directory for all tests: files of the same name are written over by the next test.
    QTemporaryDir FFiles;
};

void TestSelectionDesktop::initTestCase()
{
    SetUpWindowTests();
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (the test command starts one)");
    for (const QString &tool : {u"openbox"_s, u"xdotool"_s, u"xclip"_s, u"mousepad"_s, u"xterm"_s})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(u"needs "_s + tool));
    // Activate needs a window manager, since xdotool's windowactivate is a request to one and not
    // to the X server itself.
    QVERIFY2(StartOpenbox(FManager), "openbox did not take over the screen");
}

void TestSelectionDesktop::cleanupTestCase()
{
    Stop(FManager);
}

void TestSelectionDesktop::init()
{
    SetUpWindowTest(FConfig, FService);
    // FConfig has just been filled by the line above. Data files thus go into the directory of
    // this test and vanish with it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(FConfig->path()));
}

void TestSelectionDesktop::cleanup()
{
    // The window goes first, while the service and the configuration directory it may still use
    // exist.
    FWindow.reset();
    Stop(FEditor);
    Stop(FOwner);
    FService.reset();
    FConfig.reset();
}

void TestSelectionDesktop::Key(const QString &keys)
{
    // Blocks without turning the event loop, unlike Run, so the hotkey is handled only when the
    // test waits afterwards. That matters because QSignalSpy::wait needs a new signal: one sent
    // during this call would be missed. --clearmodifiers keeps modifiers that are already down out
    // of the key press.
    QProcess x;
    x.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, keys});
    QVERIFY(x.waitForFinished(10000));
    QCOMPARE(x.exitCode(), 0);
}

QString TestSelectionDesktop::Activate(const QString &windowClass)
{
    // --sync makes xdotool wait for a matching window; if none comes, Run ends it and the empty
    // output gives an empty id. Of several matches the first is taken.
    const QString id = QString::fromUtf8(
        Run(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--class"_s, windowClass}))
                           .split(u'\n', Qt::SkipEmptyParts)
                           .value(0);
    if (id.isEmpty())
        return {};
    Run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, id});
    // The activation is only a request, so the focus itself is polled; keys sent earlier could
    // land in another window. An empty result means that the focus did not arrive within 10
    // seconds.
    if (!QTest::qWaitFor(
            [&id] { return QString::fromUtf8(Run(u"xdotool"_s, {u"getwindowfocus"_s})).trimmed() == id; },
            10000))
        return {};
    return id;
}

QString TestSelectionDesktop::StartMousepad(const QString &text)
{
    const QString file = FFiles.filePath(u"text.txt"_s);
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    FEditor = std::make_unique<QProcess>();
    // --disable-server keeps mousepad from handing the file to an instance already running, so
    // FEditor is the process that owns the window and Stop closes it.
    FEditor->start(u"mousepad"_s, {u"--disable-server"_s, file});
    if (!FEditor->waitForStarted())
        return {};
    const QString id = Activate(u"mousepad"_s);
    // Selecting all makes the editor the owner of PRIMARY, which is what the hotkeys translate.
    if (!id.isEmpty())
        Key(u"ctrl+a"_s);
    return id;
}

QString TestSelectionDesktop::ReadEditor(const QString &window)
{
    Run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window});
    // The dash is a marker: once the clipboard reads as something else, the editor's copy has
    // arrived. It also means that the previous clipboard is lost. A null string is returned if the
    // marker is still there after 10 seconds.
    Own(u"clipboard"_s, QByteArray("-"));
    Key(u"ctrl+a"_s);
    Key(u"ctrl+c"_s);
    QString text;
    const bool copied = QTest::qWaitFor(
        [this, &text] {
            text = QString::fromUtf8(ReadClipboard()).trimmed();
            return text != u"-"_s;
        },
        10000);
    return copied ? text : QString();
}

void TestSelectionDesktop::Own(const QString &selection, const QByteArray &data, const QString &target)
{
    // The target is the format xclip offers the data in, such as image/png; without one xclip uses
    // its default for text.
    QStringList args {u"-selection"_s, selection, u"-i"_s};
    if (!target.isEmpty())
        args << u"-t"_s << target;
    // xclip takes the selection once its input ends, and keeps it in a
    // process of its own.
    Run(u"xclip"_s, args, data);
}

QByteArray TestSelectionDesktop::ReadClipboard(const QString &target)
{
    QStringList args {u"-selection"_s, u"clipboard"_s, u"-o"_s};
    if (!target.isEmpty())
        args << u"-t"_s << target;
    return Run(u"xclip"_s, args);
}

void TestSelectionDesktop::StartWindow(const QString &engine, const QString &from, const QString &to)
{
    {
        // The settings are written and reg is gone before the window is built below, so it starts
        // with these hotkeys and this engine.
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteString(u"HotkeySel"_s, u"Ctrl + Shift + F11"_s);
        reg.WriteString(u"HotkeyReplace"_s, u"Ctrl + Shift + F12"_s);
        reg.CloseKey();
        QVERIFY(reg.OpenKey(SettingsKeyPath + u'\\' + ServiceKeyName, true));
        reg.WriteString(ServiceEngineValue, engine);
    }
    // The window is built but not shown here, which lets popupWithTheTranslation check later that
    // the Open button brings it up.
    FWindow = std::make_unique<TFmTrans>(true);
    QTRY_VERIFY(FWindow->StartFinished());
    // The languages are chosen only once the start has finished, so that the start cannot change
    // the choice afterwards.
    FWindow->TextPage()->Languages()->Select(LangIndex(*FWindow, from), LangIndex(*FWindow, to));
}

void TestSelectionDesktop::popupWithTheTranslation()
{
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    const QString editor = StartMousepad(Sentence);
    QVERIFY(!editor.isEmpty());
    // Can only be made after StartWindow, because Selection() goes through the window.
    QSignalSpy shown(Selection(), &TSelectionTranslation::shown);
    Key(SelKeys);
    QVERIFY(shown.wait(20000));
    // Fetched once and used for each later opening, so the test relies on the popup object being
    // kept when it is hidden.
    TFmSelection *popup = Selection()->Popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->Translation(), Translated);
    QCOMPARE(Ctl<QTextBrowser>(*popup, "txtSelTrans")->toPlainText(), Translated);
    QCOMPARE(Ctl<QLabel>(*popup, "lblSelPair")->text(), u"English → Spanish"_s);
    // The editor kept the focus all along.
    QCOMPARE(QString::fromUtf8(Run(u"xdotool"_s, {u"getwindowfocus"_s})).trimmed(), editor);
    // The hotkey again closes it; Escape too.
    Key(SelKeys);
    QTRY_VERIFY(!popup->isVisible());
    Key(SelKeys);
    QVERIFY(shown.wait(20000));
    QVERIFY(popup->isVisible());
    Key(u"Escape"_s);
    QTRY_VERIFY(!popup->isVisible());
    // A click elsewhere as well, and the click still reaches the editor.
    Key(SelKeys);
    QVERIFY(shown.wait(20000));
    QVERIFY(popup->isVisible());
    Run(u"xdotool"_s, {u"mousemove"_s, u"5"_s, u"1000"_s, u"click"_s, u"1"_s});
    QTRY_VERIFY(!popup->isVisible());
    // Open in Quillory puts both texts into the Text page.
    Run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, editor});
    // The click may have moved the focus and dropped the selection, so the editor is activated and
    // its text selected again.
    Key(u"ctrl+a"_s);
    Key(SelKeys);
    QVERIFY(shown.wait(20000));
    Ctl<TQuSpeedButton>(*popup, "btnSelOpen")->click();
    QTRY_VERIFY(FWindow->isVisible());
    QCOMPARE(Ctl<TQuWebBrowser>(FWindow, "quwbSrc")->GetText().trimmed(), Sentence);
    QCOMPARE(Ctl<TQuWebBrowser>(FWindow, "quwbDst")->GetText().trimmed(), Translated);
}

void TestSelectionDesktop::popupKeptOnTheScreen_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::newRow("middle") << QPoint(600, 500);
    // The points belong to a screen of 1280 by 1024, whose last pixel is (1279, 1023). One pixel
    // is left to the right of this one, so the popup has to open on the other side of the pointer.
    QTest::newRow("right edge") << QPoint(1278, 400);
    QTest::newRow("bottom edge") << QPoint(500, 1022);
    QTest::newRow("bottom right corner") << QPoint(1279, 1023);
    QTest::newRow("top left corner") << QPoint(0, 0);
}

void TestSelectionDesktop::popupKeptOnTheScreen()
{
    QFETCH(QPoint, pointer);
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    // xclip holds the sentence as PRIMARY, so no editor is needed and no window of one gets in the
    // way.
    Own(u"primary"_s, Sentence.toUtf8());
    Run(u"xdotool"_s, {u"mousemove"_s, QString::number(pointer.x()), QString::number(pointer.y())});
    // Waits until Qt reports the new position, so that the popup is not placed by the old one.
    QTRY_COMPARE(QCursor::pos(), pointer);
    QSignalSpy shown(Selection(), &TSelectionTranslation::shown);
    Key(SelKeys);
    QVERIFY(shown.wait(20000));
    TFmSelection *popup = Selection()->Popup();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_VERIFY(popup->isVisible());
    QVERIFY2(screen.contains(popup->frameGeometry()), "the popup runs off the screen");
    // Beside the pointer, never under it.
    QVERIFY(!popup->frameGeometry().contains(pointer));
    // Being on the screen is not enough: the centre has to be within 400 pixels of the pointer,
    // adding the horizontal and vertical distances.
    QVERIFY((popup->frameGeometry().center() - pointer).manhattanLength() < 400);
}

void TestSelectionDesktop::nothingToTranslate_data()
{
    QTest::addColumn<bool>("owner");
    QTest::newRow("an empty selection") << true;
    QTest::newRow("no selection") << false;
}

void TestSelectionDesktop::nothingToTranslate()
{
    QFETCH(bool, owner);
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    if (owner) {
        // An owner exists but gives no text, in contrast to the other branch, where PRIMARY has no
        // owner at all.
        Own(u"primary"_s, QByteArray(""));
    } else {
        // Its owner ends: nobody holds the selection.
        FOwner = std::make_unique<QProcess>();
        // Taking PRIMARY pushes out an xclip left from an earlier test, which would otherwise
        // still offer its text. Once this helper ends, the X server has no owner for the
        // selection. Its first output is the sign that it has taken over.
        FOwner->start(QString::fromUtf8(QUILLORY_SELECTION_OWNER), {u"silent"_s});
        QVERIFY(FOwner->waitForReadyRead(10000));
        Stop(FOwner);
    }
    QSignalSpy shown(Selection(), &TSelectionTranslation::shown);
    Key(SelKeys);
    QVERIFY(shown.wait(10000));
    QCOMPARE(
        Ctl<QTextBrowser>(*Selection()->Popup(), "txtSelTrans")->toPlainText(), u"Nothing is selected."_s);
    // The message is shown in the popup's text field but does not count as a translation.
    QVERIFY(Selection()->Popup()->Translation().isEmpty());
}

void TestSelectionDesktop::secretNeverRead()
{
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    FOwner = std::make_unique<QProcess>();
    FOwner->start(QString::fromUtf8(QUILLORY_SELECTION_OWNER), {u"secret"_s, u"hunter2"_s});
    QVERIFY(FOwner->waitForReadyRead(10000));
    // This takes the first line out of the output, so what is read at the end holds only the
    // requests made afterwards.
    QCOMPARE(FOwner->readLine().trimmed(), QByteArray("owned"));
    QSignalSpy shown(Selection(), &TSelectionTranslation::shown);
    Key(SelKeys);
    QVERIFY(shown.wait(10000));
    QCOMPARE(Ctl<QTextBrowser>(*Selection()->Popup(), "txtSelTrans")->toPlainText(),
        u"The selection is marked as a secret: it was not read."_s);
    // Asked for its targets and the mark, never for the text.
    const QByteArray asked = FOwner->readAll();
    QVERIFY2(asked.contains("x-kde-passwordManagerHint"), asked.constData());
    QVERIFY2(!asked.contains("UTF8_STRING"), asked.constData());
}

void TestSelectionDesktop::ownerBounded_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("said");
    QTest::newRow("never answers") << u"silent"_s
                                   << u"The program that holds the selection did not give it."_s;
    QTest::newRow("offers a gigabyte")
        << u"endless"_s << u"The selection is larger than 4 MB: it was not translated."_s;
}

void TestSelectionDesktop::ownerBounded()
{
    QFETCH(QString, mode);
    QFETCH(QString, said);
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    FOwner = std::make_unique<QProcess>();
    FOwner->start(QString::fromUtf8(QUILLORY_SELECTION_OWNER), {mode});
    QVERIFY(FOwner->waitForReadyRead(10000));
    // The window goes on answering while the owner keeps it waiting: the
    // event loop turns all along, and a timer that fires at every idle turn
    // counts them.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(0);
    QSignalSpy shown(Selection(), &TSelectionTranslation::shown);
    QElapsedTimer clock;
    clock.start();
    Key(SelKeys);
    // The 10 seconds are the outer bound for both rows: neither silence nor endless data may hold
    // the answer back longer.
    QVERIFY(shown.wait(10000));
    QCOMPARE(Ctl<QTextBrowser>(*Selection()->Popup(), "txtSelTrans")->toPlainText(), said);
    // The read ended by its own bound, and the window went on meanwhile.
    QVERIFY2(ticks >= 3, qPrintable(u"%1 ticks in %2 ms"_s.arg(ticks).arg(clock.elapsed())));
}

void TestSelectionDesktop::replacedInTheEditor_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("earlier");
    // A small picture made here is offered as PNG data. The test compares bytes, so the clipboard
    // has to come back as the same data in the same format and not as an image encoded again.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QTest::newRow("text on the clipboard") << u"UTF8_STRING"_s << QByteArray("earlier words");
    QTest::newRow("an image on the clipboard") << u"image/png"_s << png;
}

void TestSelectionDesktop::replacedInTheEditor()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, earlier);
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    Own(u"clipboard"_s, earlier, target);
    // Makes sure that xclip serves the data before the replacement starts; otherwise the later
    // comparison would say nothing about restoring it.
    QTRY_COMPARE(ReadClipboard(target), earlier);
    const QString editor = StartMousepad(Sentence);
    QVERIFY(!editor.isEmpty());
    QSignalSpy replaced(Selection(), &TSelectionTranslation::replaced);
    Key(ReplaceKeys);
    QVERIFY(replaced.wait(20000));
    QCOMPARE(replaced.first().first().value<TSelectionPaste::TResult>(), TSelectionPaste::TResult::Pasted);
    // The clipboard holds what it held before, in its format.
    QCOMPARE(ReadClipboard(target), earlier);
    // Has to come last, since ReadEditor puts its own marker and then the editor's text on the
    // clipboard.
    QCOMPARE(ReadEditor(editor), Translated);
}

// A person's fingers are still on the hotkey when the translation comes:
// the window gets the paste keys alone.
void TestSelectionDesktop::replacedWhileTheHotkeyIsHeld()
{
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    Own(u"clipboard"_s, QByteArray("kept"));
    const QString editor = StartMousepad(Sentence);
    QVERIFY(!editor.isEmpty());
    QSignalSpy replaced(Selection(), &TSelectionTranslation::replaced);
    // keydown leaves Ctrl, Shift and F12 pressed on the X server after xdotool has ended, until
    // the keyup below. The replacement therefore takes place with the modifiers down.
    Run(u"xdotool"_s, {u"keydown"_s, ReplaceKeys});
    QVERIFY(replaced.wait(20000));
    Run(u"xdotool"_s, {u"keyup"_s, ReplaceKeys});
    QCOMPARE(replaced.first().first().value<TSelectionPaste::TResult>(), TSelectionPaste::TResult::Pasted);
    QCOMPARE(ReadClipboard(), QByteArray("kept"));
    QCOMPARE(ReadEditor(editor), Translated);
}

void TestSelectionDesktop::replacedInWriter()
{
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        QSKIP("needs LibreOffice Writer");
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    const QString file = FFiles.filePath(u"writer.txt"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Sentence.toUtf8());
    f.close();
    FEditor = std::make_unique<QProcess>();
    // A profile of its own keeps the user's settings out and stops a LibreOffice already running
    // from taking over the file, which would leave FEditor without the window.
    FEditor->start(u"soffice"_s,
        {u"-env:UserInstallation=file://"_s + FFiles.filePath(u"profile"_s), u"--norestore"_s, u"--nologo"_s,
            u"--writer"_s, file});
    QVERIFY(FEditor->waitForStarted());
    QString id;
    // The first start with an empty profile is slow, so finding the window is tried again for up
    // to a minute.
    QVERIFY(QTest::qWaitFor(
        [this, &id] {
            id = Activate(u"libreoffice-writer"_s);
            return !id.isEmpty();
        },
        60000));
    Own(u"clipboard"_s, QByteArray("kept"));
    // Writer gives its selection once it is made with the keys.
    Key(u"ctrl+Home"_s);
    Key(u"ctrl+shift+End"_s);
    // The replacement reads PRIMARY, so the hotkey has to wait until Writer offers the whole
    // sentence there.
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromUtf8(Run(u"xclip"_s, {u"-selection"_s, u"primary"_s, u"-o"_s})).trimmed(), Sentence,
        10000);
    QSignalSpy replaced(Selection(), &TSelectionTranslation::replaced);
    Key(ReplaceKeys);
    QVERIFY2(replaced.wait(20000),
        qPrintable(Ctl<QTextBrowser>(*Selection()->Popup(), "txtSelTrans")->toPlainText()));
    QCOMPARE(replaced.first().first().value<TSelectionPaste::TResult>(), TSelectionPaste::TResult::Pasted);
    QCOMPARE(ReadClipboard(), QByteArray("kept"));
    QCOMPARE(ReadEditor(id), Translated);
}

void TestSelectionDesktop::replacedInTheTerminal()
{
    StartWindow(u"apertium"_s, u"en"_s, u"es"_s);
    const QString out = FFiles.filePath(u"terminal.txt"_s);
    FEditor = std::make_unique<QProcess>();
    // Ctrl+Shift+V pastes the clipboard, as in the terminals of the desktops.
    FEditor->start(u"xterm"_s,
        {u"-xrm"_s, u"XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)"_s,
            u"-e"_s, u"sh"_s, u"-c"_s, u"cat > '%1'"_s.arg(out)});
    QVERIFY(FEditor->waitForStarted());
    const QString id = Activate(u"xterm"_s);
    QVERIFY(!id.isEmpty());
    // The selection comes from xclip and not from the terminal, so nothing there is replaced: the
    // translation is simply typed in at the cursor.
    Own(u"primary"_s, Sentence.toUtf8());
    Own(u"clipboard"_s, QByteArray("kept"));
    QSignalSpy replaced(Selection(), &TSelectionTranslation::replaced);
    Key(ReplaceKeys);
    QVERIFY(replaced.wait(20000));
    QCOMPARE(replaced.first().first().value<TSelectionPaste::TResult>(), TSelectionPaste::TResult::Pasted);
    QCOMPARE(ReadClipboard(), QByteArray("kept"));
    // The terminal passes on input line by line: Return completes the pasted line, and only on an
    // empty line does Ctrl+D mean the end of the input. Then cat ends, the shell and xterm follow,
    // and the file is complete.
    Key(u"Return"_s);
    Key(u"ctrl+d"_s);
    QVERIFY(FEditor->waitForFinished(10000));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Ctrl+V would have put a control character in.
    QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), Translated);
}

void TestSelectionDesktop::focusMovedDuringTranslation()
{
    // The loopback service, slow enough to move the focus meanwhile.
    FService->SetDelayMs(1500);
    StartWindow(u"web"_s, u"en"_s, u"de"_s);
    Own(u"clipboard"_s, QByteArray("kept"));
    const QString editor = StartMousepad(Sentence);
    QVERIFY(!editor.isEmpty());
    // Held apart from FEditor, which mousepad occupies. The guard below stops it on each way out
    // of the test.
    auto other = std::make_unique<QProcess>();
    other->start(u"xterm"_s, {u"-e"_s, u"sh"_s, u"-c"_s, u"cat > /dev/null"_s});
    QVERIFY(other->waitForStarted());
    auto stopOther = qScopeGuard([&other] { Stop(other); });
    // Both windows are brought up once before the hotkey, so that moving the focus later takes
    // little of the 1.5 seconds; mousepad comes last because it has to hold the focus when the key
    // is pressed.
    QVERIFY(!Activate(u"xterm"_s).isEmpty());
    QVERIFY(!Activate(u"mousepad"_s).isEmpty());
    QSignalSpy replaced(Selection(), &TSelectionTranslation::replaced);
    Key(ReplaceKeys);
    // The request has reached the service but its answer is held back, so the focus moves while
    // the translation is under way.
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QVERIFY(!Activate(u"xterm"_s).isEmpty());
    QVERIFY(replaced.wait(20000));
    QCOMPARE(
        replaced.first().first().value<TSelectionPaste::TResult>(), TSelectionPaste::TResult::FocusMoved);
    QVERIFY(Selection()->Popup()->isVisible());
    QCOMPARE(Ctl<QLabel>(*Selection()->Popup(), "lblSelNote")->text(),
        u"Another window has the focus now: nothing was pasted."_s);
    QCOMPARE(ReadClipboard(), QByteArray("kept"));
    // The original sentence is still there, which shows that the translation went neither into the
    // editor nor over its selection.
    QCOMPARE(ReadEditor(editor), Sentence);
}

void TestSelectionDesktop::failureLeavesTheSelection_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("serviceDown");
    // Fails inside the engine, as Apertium has no pair from English to Japanese here; the other
    // row fails on the network.
    QTest::newRow("no such pair") << u"apertium"_s << u"ja"_s << false;
    // German: no Apertium pair here stands in for the service.
    QTest::newRow("service down") << u"web"_s << u"de"_s << true;
}

void TestSelectionDesktop::failureLeavesTheSelection()
{
    QFETCH(QString, engine);
    QFETCH(QString, to);
    QFETCH(bool, serviceDown);
    if (serviceDown) {
        // Listening picks a free port, and the end of this block closes it again, so connections
        // to that address are refused. The variables are set before StartWindow so that the window
        // is built with them.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        qputenv("QUILLORY_SERVICE", u"http://127.0.0.1:%1"_s.arg(closed.serverPort()).toUtf8());
        qputenv("QUILLORY_TIMEOUT_MS", "1000");
    }
    StartWindow(engine, u"en"_s, to);
    Own(u"clipboard"_s, QByteArray("kept"));
    const QString editor = StartMousepad(Sentence);
    QVERIFY(!editor.isEmpty());
    QSignalSpy shown(Selection(), &TSelectionTranslation::shown);
    QSignalSpy replaced(Selection(), &TSelectionTranslation::replaced);
    Key(ReplaceKeys);
    // A failure is announced by shown and not by replaced, so the popup is what the test waits
    // for.
    QVERIFY(shown.wait(30000));
    // The popup has to say something, yet offer no translation that could be taken for a result.
    QVERIFY(Selection()->Popup()->Translation().isEmpty());
    QVERIFY(!Ctl<QTextBrowser>(*Selection()->Popup(), "txtSelTrans")->toPlainText().isEmpty());
    // Together with the two checks after it this means that no paste was tried: no outcome was
    // reported, and both the clipboard and the editor are as before.
    QCOMPARE(replaced.size(), 0);
    QCOMPARE(ReadClipboard(), QByteArray("kept"));
    QCOMPARE(ReadEditor(editor), Sentence);
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestSelectionDesktop>(argc, argv);
}
#include "tst_SelectionDesktop.moc"
