// Figures of the selection's translation with Apertium warmed, on the X
// server it is given (bench_selection.sh starts one with a window manager):
// from the hotkey's press (sent through XTest) to the popup showing the
// translation of a sentence, and to the replaced text in mousepad (the
// moment the editor took the text). Prints the median and the slowest of
// each beside its target; never fails.

#include "look/LanguagePicker.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/text/TextPage.h"
#include "platform/gui/SelectionPaste.h"
#include "window/FmSelection.h"
#include "window/FmTrans.h"
#include "window/SelectionTranslation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace Qt::StringLiterals;

namespace {

// Counted rounds of each mode, 0 to 14. The popup mode has one more before them, round -1, whose
// time is dropped.
constexpr int Rounds = 15;
const QString Sentence = u"The dog is big and the house is small."_s;

// Blocks until the tool ends or 20 s pass, and events of this process wait meanwhile. A tool that
// fails or prints nothing yields an empty array.
QByteArray Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

// Ctrl+Shift and the key, pressed and released through XTest.
void Press(xcb_connection_t *c, xcb_keysym_t key)
{
    // XTest takes key codes, not symbols, so the symbols are looked up in the server's current
    // keyboard map.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    const auto code = [symbols](xcb_keysym_t s) {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, s);
        // A symbol can sit on several keys; the first is taken, and 0 stands for one that is on
        // none. The array belongs to the caller and is freed here.
        const xcb_keycode_t first = codes ? codes[0] : 0;
        free(codes);
        return first;
    };
    // The modifiers come first, so they are already held when the key goes down; the release runs
    // backwards for the same reason.
    const xcb_keycode_t keys[] = {code(XK_Control_L), code(XK_Shift_L), code(key)};
    for (const xcb_keycode_t k : keys)
        xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (int i = 2; i >= 0; --i)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // xcb only queues requests; without the flush the presses could stay in the buffer while the
    // clock runs.
    xcb_flush(c);
    xcb_key_symbols_free(symbols);
}

// Sorts a copy. Of 15 times the median is index 7, the eighth smallest; the last one is the
// slowest.
void Print(const char *what, QList<qint64> times, int target)
{
    std::sort(times.begin(), times.end());
    if (times.isEmpty()) {
        std::printf("%-44s no figures\n", what);
        return;
    }
    std::printf("%-44s median %4lld ms, slowest %4lld ms (target <= %d ms)\n", what,
        static_cast<long long>(times.at(times.size() / 2)), static_cast<long long>(times.last()), target);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir config;
    // Set before the application object and the settings below; the editor started later inherits
    // it too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    {
        // The hotkeys are stored before the window is created and must match what Press sends:
        // Ctrl and Shift with F11 for the popup, with F12 for the replacement.
        TRegistry reg;
        reg.OpenKey(SettingsKeyPath, true);
        reg.WriteString(u"HotkeySel"_s, u"Ctrl + Shift + F11"_s);
        reg.WriteString(u"HotkeyReplace"_s, u"Ctrl + Shift + F12"_s);
        reg.CloseKey();
        reg.OpenKey(SettingsKeyPath + u'\\' + ServiceKeyName, true);
        reg.WriteString(ServiceEngineValue, u"apertium"_s);
    }
    TFmTrans window(true);
    TSelectionTranslation *selection = window.SelectionTranslation();
    // This interface exists only on the xcb platform set above; on another one the pointer would
    // be null.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();

    const QString file = config.filePath(u"text.txt"_s);
    QProcess editor;
    QList<qint64> popupTimes;
    QList<qint64> replaceTimes;
    QElapsedTimer clock;
    QString editorWindow;
    int round = -1; // the round under way; -1 warms the pipeline
    bool replacing = false;

    const auto selectAll = [&] {
        Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, editorWindow});
        Run(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s});
    };
    // Starts one round; the signal handlers below call it again after each result. At round 15 the
    // first mode switches to replacing, resets the round to 0 and goes straight on to a press. The
    // second time it prints both lists and quits.
    const auto next = [&] {
        if (round >= Rounds) {
            if (!replacing) {
                replacing = true;
                round = 0;
            } else {
                Print("key press to the popup's translation", popupTimes, 150);
                Print("key press to the text replaced in mousepad", replaceTimes, 250);
                editor.terminate();
                editor.waitForFinished(5000);
                app.quit();
                return;
            }
        }
        if (replacing) {
            // The sentence back in place, all of it selected.
            Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, editorWindow});
            Run(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s});
            // Typed over the selection, so it takes the place of the text the last round left.
            // Typing leaves nothing selected, hence the selectAll that follows.
            Run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"0"_s, Sentence});
        }
        selectAll();
        // Started after the xdotool calls, so their time is not counted.
        clock.start();
        Press(c, replacing ? XK_F12 : XK_F11);
    };
    QObject::connect(selection, &TSelectionTranslation::shown, &app, [&] {
        // In this mode the replaced handler advances the round; counting here as well would
        // advance it twice.
        if (replacing)
            return;
        // A popup without a translation adds no time but still uses up its round, so the list can
        // hold fewer than 15.
        if (round >= 0 && !selection->Popup()->Translation().isEmpty())
            popupTimes.append(clock.elapsed());
        selection->Popup()->hide();
        ++round;
        // Queued rather than called, so the signal's sender gets control back before next blocks
        // on xdotool.
        QTimer::singleShot(0, &app, next);
    });
    QObject::connect(selection, &TSelectionTranslation::replaced, &app, [&](TSelectionPaste::TResult result) {
        if (result == TSelectionPaste::TResult::Pasted)
            replaceTimes.append(clock.elapsed());
        else
            std::printf("round %d: not replaced (%d)\n", round, int(result));
        // Advances after a failure too, so one missed replacement does not stall the run.
        ++round;
        QTimer::singleShot(0, &app, next);
    });
    QObject::connect(&window, &TFmTrans::startFinished, &app, [&] {
        window.TextPage()->Languages()->Select(
            window.Langs().IndexOfCode(u"en"_s), window.Langs().IndexOfCode(u"es"_s));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(Sentence.toUtf8());
        f.close();
        // Without its server mode mousepad stays in this process instead of handing the file to a
        // running instance, so terminate reaches the right editor.
        editor.start(u"mousepad"_s, {u"--disable-server"_s, file});
        // The search waits for a visible window, at most the 20 s of Run. It prints one id a line
        // and the first is used; a timeout leaves the id empty.
        editorWindow = QString::fromUtf8(
            Run(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--class"_s, u"mousepad"_s}))
                           .split(u'\n', Qt::SkipEmptyParts)
                           .value(0);
        if (editorWindow.isEmpty()) {
            std::printf("bench_selection: mousepad did not show its window\n");
            app.exit(1);
            return;
        }
        next();
    });
    return app.exec();
}
