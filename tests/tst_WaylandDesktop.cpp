#include "look/QuSysTray.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/options/OptionsPage.h"
#include "panes/DocumentPane.h"
#include "platform/HotkeyText.h"
#include "platform/InstanceChannel.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/PortalGlobalHotkeys.h"
#include "support/DesktopSession.h"
#include "support/PassOnErrors.h"
#include "support/WindowControls.h"
#include "window/InstanceRequests.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <iostream>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString KGlobalAccel = u"org.kde.kglobalaccel"_s;

// The desktop's shortcut component of the program: named after the portal
// session's token.
QString ComponentPath()
{
    return u"/component/"_s + TPortalGlobalHotkeys::SessionToken();
}

QStringList Components()
{
    QDBusInterface accel(KGlobalAccel, u"/kglobalaccel"_s, u"org.kde.KGlobalAccel"_s);
    const QDBusReply<QList<QDBusObjectPath>> reply = accel.call(u"allComponents"_s);
    QStringList paths;
    for (const QDBusObjectPath &path : reply.value())
        paths.append(path.path());
    return paths;
}

// The keys the desktop holds for one of the program's shortcuts.
QList<int> Keys(const QString &shortcut)
{
    QDBusInterface accel(KGlobalAccel, u"/kglobalaccel"_s, u"org.kde.KGlobalAccel"_s);
    const QDBusReply<QList<int>> reply = accel.call(
        u"shortcut"_s, QStringList {TPortalGlobalHotkeys::SessionToken(), shortcut, QString(), QString()});
    return reply.value();
}

// A press of the shortcut as the desktop makes it.
void Invoke(const QString &shortcut)
{
    QDBusInterface component(KGlobalAccel, ComponentPath(), u"org.kde.kglobalaccel.Component"_s);
    component.asyncCall(u"invokeShortcut"_s, shortcut);
}

} // namespace

// The window under KWin on Wayland, natively, in the session the test
// command starts (scripts/wayland-session.sh): hotkeys through the desktop
// portal, bound in KWin's kglobalaccel, and the clipboard watched without
// the focus.
class TestWaylandDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void xwaylandHotkeyNotice();
    void cleanup();
    void hotkeysBoundAndPressed();
    void hotkeyPressedOnTheKeyboard();
    void copyWithoutFocusNeverOverwrites();
    void maximisedByTheCompositor();
    void leftEdgeDraggedByThePointer();
    void trayMenuDrawnByTheDesktop();
    void secondStartBringsHiddenWindowUp();

private:
    std::unique_ptr<TFmTrans> NewWindow();
    static bool Listed(TFmTrans &w);
    QString Source(const std::unique_ptr<TFmTrans> &w) const;
    void Copy(const QString &text);

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    std::vector<std::unique_ptr<QProcess>> FHelpers;
    QProcess FTrayWatcher;
    // KWin's fake input: the pointer as the user moves it.
    bool Pointer(const QByteArray &command);
    std::unique_ptr<QProcess> FFakeInput;
};

void TestWaylandDesktop::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        QSKIP("needs a Wayland session (the test command starts KWin)");
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(KGlobalAccel))
        QSKIP("needs KWin's kglobalaccel on the session bus");
    if (QGuiApplication::platformName().startsWith(u"wayland"_s)) {
        // A desktop's tray in the session, in a process of its own: Qt asks
        // it synchronously, which a watcher in this process could answer
        // only after Qt's call timed out.
        FTrayWatcher.start(QString::fromUtf8(QUILLORY_TRAY_WATCHER), {});
        QSignalSpy said(&FTrayWatcher, &QProcess::readyReadStandardOutput);
        QVERIFY2(FTrayWatcher.waitForStarted(), "tray-watcher did not start");
        if (!FTrayWatcher.canReadLine())
            QVERIFY(said.wait(10000));
        QCOMPARE(FTrayWatcher.readLine().trimmed(), QByteArray("ready"));
    }
    SetUpWindowTests();
}

void TestWaylandDesktop::cleanupTestCase()
{
    if (FFakeInput) {
        FFakeInput->closeWriteChannel();
        if (!FFakeInput->waitForFinished(5000))
            FFakeInput->kill();
    }
    if (FTrayWatcher.state() != QProcess::NotRunning) {
        FTrayWatcher.kill();
        FTrayWatcher.waitForFinished(5000);
    }
}

void TestWaylandDesktop::init()
{
    const bool native = QGuiApplication::platformName().startsWith(u"wayland"_s);
    if (native != (QTest::currentTestFunction() != QByteArray("xwaylandHotkeyNotice")))
        QSKIP(native ? "for an X11 client through XWayland" : "for a native Wayland client");
    SetUpWindowTest(FConfig, FService);
}

void TestWaylandDesktop::cleanup()
{
    for (auto &helper : FHelpers) {
        helper->kill();
        helper->waitForFinished(5000);
    }
    FHelpers.clear();
    FService.reset();
    FConfig.reset();
}

std::unique_ptr<TFmTrans> TestWaylandDesktop::NewWindow()
{
    {
        TRegistry reg;
        reg.OpenKey(SettingsKeyPath, true);
        reg.WriteString(HotkeyShowPresenceName, u"Ctrl + Shift + F9"_s);
        reg.WriteString(u"HotkeyTrans"_s, u"Ctrl + Alt + T"_s);
    }
    auto w = std::make_unique<TFmTrans>();
    w->show();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    return w;
}

QString TestWaylandDesktop::Source(const std::unique_ptr<TFmTrans> &w) const
{
    return Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText();
}

// Another program copies: wl-copy keeps the clipboard until it is replaced.
void TestWaylandDesktop::Copy(const QString &text)
{
    auto copier = std::make_unique<QProcess>();
    copier->start(u"wl-copy"_s, {u"--foreground"_s, text});
    QVERIFY2(copier->waitForStarted(), "wl-copy did not start");
    FHelpers.push_back(std::move(copier));
}

// As an X11 client in a Wayland session, the program's key grabs reach it
// only while an X11 window has the focus: the Options page says so.
void TestWaylandDesktop::xwaylandHotkeyNotice()
{
    auto w = NewWindow();
    ShowPage(w, "btnOption");
    auto *desktop = Ctl<QLabel>(w, "lblHotkeyDesktop");
    QVERIFY(desktop->isVisible());
    QVERIFY2(desktop->text().contains(u"Legacy X11 App Support"_s), qPrintable(desktop->text()));
}

// The desktop binds the program's shortcuts under one component whose name
// stays the same across a Save on the Options page and a restart; a press
// reaches the window.
void TestWaylandDesktop::hotkeysBoundAndPressed()
{
    auto w = NewWindow();
    // The program knows its session once the portal listed what it bound.
    QTRY_VERIFY_WITH_TIMEOUT(Listed(*w), 60000);
    QVERIFY(Components().contains(ComponentPath()));
    const QList<int> show {QKeySequence(u"Ctrl+Shift+F9"_s)[0].toCombined()};
    const QList<int> trans {QKeySequence(u"Ctrl+Alt+T"_s)[0].toCombined()};
    QTRY_COMPARE(Keys(u"show-hide"_s), show);
    QCOMPARE(Keys(u"translate"_s), trans);

    QVERIFY(w->isVisible());
    Invoke(u"show-hide"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
    Invoke(u"show-hide"_s);
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 30000);

    // A Save on the Options page binds again, under the same name.
    const QStringList before = Components();
    QSignalSpy bound(w->findChild<TGlobalHotkeys *>(), &TGlobalHotkeys::triggersChanged);
    ShowPage(w, "btnOption");
    Ctl<TOptionsPage>(w, "qupnlOption")->btnSaveClick();
    QTRY_VERIFY_WITH_TIMEOUT(!bound.isEmpty(), 60000);
    Invoke(u"show-hide"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
    QCOMPARE(Components(), before);

    // And so does the next start.
    w.reset();
    auto again = NewWindow();
    QSignalSpy boundAgain(again->findChild<TGlobalHotkeys *>(), &TGlobalHotkeys::triggersChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!boundAgain.isEmpty(), 60000);
    Invoke(u"show-hide"_s);
    QTRY_VERIFY(!again->isVisible());
    QCOMPARE(Components(), before);
    QCOMPARE(Keys(u"show-hide"_s), show);
}

// A copy made while another program has the focus is translated when it is
// made; when the window gets the focus back, the clipboard told again leaves
// what the user typed meanwhile.
void TestWaylandDesktop::copyWithoutFocusNeverOverwrites()
{
    auto w = NewWindow();
    Ctl<QCheckBox>(w, "chkWatch")->setChecked(true);
    QTRY_VERIFY(w->isActiveWindow());
    auto *clipboard = Page(w)->findChild<TClipboard *>();
    QVERIFY(clipboard);
    QTRY_VERIFY2(clipboard->WatchesWithoutFocus(), "wl-paste does not watch the clipboard");

    Copy(u"copied first"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QCOMPARE(Source(w), u"copied first"_s);
    QTRY_VERIFY(!Page(w)->Busy());

    auto other = std::make_unique<QProcess>();
    other->start(QCoreApplication::applicationFilePath(), {u"--take-focus"_s});
    QVERIFY2(other->waitForStarted(), "the other program did not start");
    QProcess *focused = other.get();
    FHelpers.push_back(std::move(other));
    QTRY_VERIFY_WITH_TIMEOUT(focused->canReadLine(), 15000);
    QCOMPARE(focused->readLine().trimmed(), QByteArray("focused"));
    QTRY_VERIFY(!w->isActiveWindow());

    Copy(u"copied elsewhere"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 2);
    QCOMPARE(Source(w), u"copied elsewhere"_s);
    QTRY_VERIFY(!Page(w)->Busy());
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"typed by the user"_s);

    // The window gets the focus back, and with it the clipboard's offer.
    QSignalSpy told(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    focused->kill();
    QTRY_VERIFY(w->isActiveWindow());
    QTRY_VERIFY(!told.isEmpty());
    QCOMPARE(Source(w), u"typed by the user"_s);
    QCOMPARE(FService->RequestTexts().size(), 2);
}

// Maximised through the window's state, the window fills the work area the
// compositor gives it, and comes back to its size; its size and state are
// stored, but no place, which the program does not know here.
void TestWaylandDesktop::maximisedByTheCompositor()
{
    {
        TOptions stored;
        QVERIFY(stored.Load());
        stored.windowBounds = QRect(40, 30, 760, 560);
        stored.windowMaximized = false;
        QVERIFY(stored.SaveWindowState());
    }
    auto w = NewWindow();
    QTRY_VERIFY(w->isActiveWindow());
    QCOMPARE(w->size(), QSize(760, 560));
    const QSize work = w->screen()->availableGeometry().size();

    Chrome(w)->ToggleMaximized();
    QTRY_VERIFY(w->windowState().testFlag(Qt::WindowMaximized));
    QTRY_COMPARE(w->size(), work);
    QVERIFY(Chrome(w)->Maximized());

    Chrome(w)->ToggleMaximized();
    QTRY_VERIFY(!w->windowState().testFlag(Qt::WindowMaximized));
    QTRY_COMPARE(w->size(), QSize(760, 560));

    Chrome(w)->ToggleMaximized();
    QTRY_COMPARE(w->size(), work);
    w.reset();
    TOptions stored;
    QVERIFY(stored.Load());
    QCOMPARE(stored.windowBounds, QRect(40, 30, 760, 560));
    QVERIFY(stored.windowMaximized);

    // The next start is maximised again.
    auto again = NewWindow();
    QTRY_VERIFY(again->windowState().testFlag(Qt::WindowMaximized));
    QTRY_COMPARE(again->size(), work);
}

// The show/hide hotkey pressed on the keyboard, as the user presses it:
// the desktop's shortcut reaches the window.
void TestWaylandDesktop::hotkeyPressedOnTheKeyboard()
{
#if !defined(QUILLORY_FAKE_INPUT)
    QSKIP("needs the fake-input helper (plasma-wayland-protocols, libwayland-dev)");
#endif
    auto w = NewWindow();
    QTRY_VERIFY_WITH_TIMEOUT(Listed(*w), 60000);
    const QList<int> show {QKeySequence(u"Ctrl+Shift+F9"_s)[0].toCombined()};
    QTRY_COMPARE_WITH_TIMEOUT(Keys(u"show-hide"_s), show, 30000);
    QVERIFY(w->isVisible());
    // Ctrl+Shift+F9 by the keys' evdev codes: down in order, up in reverse.
    const auto press = [this] {
        for (const char *key : {"key 29 1", "key 42 1", "key 67 1", "key 67 0", "key 42 0", "key 29 0"})
            if (!Pointer(key))
                return false;
        return true;
    };
    QVERIFY(press());
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
    QVERIFY(press());
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 30000);
}

// The desktop has said which keys it bound for the window's hotkeys; the
// answer may come while the window is still being shown.
bool TestWaylandDesktop::Listed(TFmTrans &w)
{
    const auto *hotkeys = w.findChild<TGlobalHotkeys *>();
    return hotkeys && !hotkeys->TriggerDescription(HOTKEY_ID_SHOW).isEmpty();
}

// One command to the fake-input helper (the pointer's or a key's),
// answered once KWin has taken it.
bool TestWaylandDesktop::Pointer(const QByteArray &command)
{
    if (!FFakeInput) {
#if defined(QUILLORY_FAKE_INPUT)
        FFakeInput = std::make_unique<QProcess>();
        FFakeInput->start(QString::fromUtf8(QUILLORY_FAKE_INPUT), {});
        if (!FFakeInput->waitForStarted())
            return false;
#else
        return false;
#endif
    }
    FFakeInput->write(command + '\n');
    QSignalSpy answered(FFakeInput.get(), &QProcess::readyReadStandardOutput);
    if (!FFakeInput->canReadLine() && !answered.wait(10000))
        return false;
    return FFakeInput->readLine().trimmed() == "ok";
}

// The left edge dragged with the pointer, as the user drags it: the
// compositor resizes the window from that edge, so the right edge stays
// where it was; both read back from where the pointer meets the window.
void TestWaylandDesktop::leftEdgeDraggedByThePointer()
{
#if !defined(QUILLORY_FAKE_INPUT)
    QSKIP("needs the fake-input helper (plasma-wayland-protocols, libwayland-dev)");
#endif
    {
        TOptions stored;
        QVERIFY(stored.Load());
        stored.windowBounds = QRect(40, 30, 760, 560);
        stored.windowMaximized = false;
        QVERIFY(stored.SaveWindowState());
    }
    auto w = NewWindow();
    QTRY_VERIFY(w->isActiveWindow());
    QCOMPARE(w->size(), QSize(760, 560));
    TPointerProbe probe;
    w->windowHandle()->installEventFilter(&probe);
    TNoToolTips noToolTips;
    qApp->installEventFilter(&noToolTips);

    // Where the window is: the pointer put at two points of the screen meets
    // it at two points of its own, the same step apart (which tells them from
    // an enter left over from before). A window of its size anywhere on the
    // screen covers both points.
    const QPoint probePoint(640, 400);
    const QPoint step(10, 10);
    const auto moveTo = [this](QPoint point) {
        return Pointer(
            QByteArray("move ") + QByteArray::number(point.x()) + ' ' + QByteArray::number(point.y()));
    };
    const auto pairFound = [&]() -> std::optional<QPoint> {
        for (qsizetype i = 0; i < probe.Seen.size(); ++i)
            for (qsizetype j = i + 1; j < probe.Seen.size(); ++j)
                if (probe.Seen.at(j) - probe.Seen.at(i) == step)
                    return probePoint + step - probe.Seen.at(j);
        return std::nullopt;
    };
    const auto windowOrigin = [&]() -> std::optional<QPoint> {
        for (int tries = 0; tries < 3; ++tries) {
            probe.Seen.clear();
            // Away first (but off the screen's corners, which KWin acts on),
            // then met once before the step, so that the two are not told
            // as one.
            if (!moveTo(QPoint(1200, 60)) || !moveTo(probePoint))
                return std::nullopt;
            if (!QTest::qWaitFor([&] { return !probe.Seen.isEmpty(); }, 3000) || !moveTo(probePoint + step))
                continue;
            if (QTest::qWaitFor([&] { return pairFound().has_value(); }, 3000))
                return pairFound();
        }
        return std::nullopt;
    };
    const std::optional<QPoint> origin = windowOrigin();
    QVERIFY2(origin,
        qPrintable(u"the pointer did not meet the window: %1 moves, %2 leaves, %3 seen"_s.arg(probe.Moves)
                       .arg(probe.Leaves)
                       .arg(probe.Seen.size())));

    // Onto the left edge, halfway down, then pressed: the compositor takes
    // the pointer (the window sees it leave) and resizes.
    const QPoint edge = *origin + QPoint(1, 280);
    QVERIFY(moveTo(edge));
    QTRY_COMPARE(probe.Last, QPoint(1, 280));
    const int leaves = probe.Leaves;
    QVERIFY(Pointer("press"));
    QTRY_COMPARE(probe.Presses, 1);
    QTRY_VERIFY(probe.Leaves > leaves);
    for (int part = 1; part <= 4; ++part)
        QVERIFY(moveTo(edge + QPoint(part * 25, 0)));
    QVERIFY(Pointer("release"));

    // 100 pixels narrower, the right edge where it was: the pointer, moved on
    // twice from where the edge went with it, meets the window at two points
    // of its own, the second step apart (the first step tells an enter
    // where the pointer was let go from them).
    QTRY_COMPARE(w->size(), QSize(660, 560));
    const QPoint let = edge + QPoint(100, 0);
    const QPoint secondStep(7, 3);
    std::optional<QPoint> found;
    for (int tries = 0; tries < 3 && !found; ++tries) {
        probe.Seen.clear();
        QVERIFY(moveTo(let + step));
        if (!QTest::qWaitFor([&] { return !probe.Seen.isEmpty(); }, 3000))
            continue;
        QVERIFY(moveTo(let + step + secondStep));
        const bool met = QTest::qWaitFor(
            [&] {
                for (qsizetype j = 1; j < probe.Seen.size() && !found; ++j)
                    if (probe.Seen.at(j) - probe.Seen.at(j - 1) == secondStep)
                        found = let + step + secondStep - probe.Seen.at(j);
                return found.has_value();
            },
            3000);
        if (!met)
            QVERIFY(moveTo(let));
    }
    QVERIFY2(found, qPrintable(u"the pointer met the window at %1 points"_s.arg(probe.Seen.size())));
    const QPoint moved = *found;
    QCOMPARE(moved, *origin + QPoint(100, 0));
    QCOMPARE(moved.x() + w->width(), origin->x() + 760);
}

// With the window hidden, the tray's menu is the desktop's to draw: the icon
// exports it as a DBusMenu, with the window's menu's items and one that
// shows the window, which it does.
void TestWaylandDesktop::trayMenuDrawnByTheDesktop()
{
    QDBusInterface watcher(
        u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s, u"org.kde.StatusNotifierWatcher"_s);
    QVERIFY(watcher.isValid());
    const QStringList before = watcher.property("RegisteredStatusNotifierItems").toStringList();
    auto w = NewWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<TQuSysTray *>()->InTray(), 10000);
    w->hide();
    // The icon registers with the desktop's watcher: the last one registered
    // is this window's.
    QTRY_VERIFY_WITH_TIMEOUT(
        watcher.property("RegisteredStatusNotifierItems").toStringList().size() > before.size(), 10000);
    const QString item = watcher.property("RegisteredStatusNotifierItems").toStringList().constLast();

    QDBusMessage get = QDBusMessage::createMethodCall(
        item, u"/StatusNotifierItem"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierItem"_s << u"Menu"_s;
    const QDBusMessage menuReply = CallAndWait(get);
    QVERIFY2(menuReply.type() == QDBusMessage::ReplyMessage, qPrintable(menuReply.errorMessage()));
    const QString menuPath =
        menuReply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    QVERIFY(!menuPath.isEmpty());
    QVERIFY(menuPath != u"/NO_DBUSMENU"_s);

    QDBusMessage layout =
        QDBusMessage::createMethodCall(item, menuPath, u"com.canonical.dbusmenu"_s, u"GetLayout"_s);
    layout << 0 << -1 << QStringList {u"label"_s};
    const QDBusMessage layoutReply = CallAndWait(layout);
    QCOMPARE(layoutReply.type(), QDBusMessage::ReplyMessage);
    QMap<QString, int> labels;
    ReadLayout(layoutReply.arguments().value(1).value<QDBusArgument>(), labels);
    for (const char *name : {"mniShow1", "mniOntop1", "mniAbout1", "mniQuit1"}) {
        const QString text = w->findChild<QAction *>(QLatin1String(name))->text().remove(u'&');
        QVERIFY2(labels.contains(text), name);
    }
    // The window's own menu keeps its items.
    auto *own = w->findChild<QMenu *>(u"pmTrans"_s);
    QVERIFY(own->actions().contains(w->findChild<QAction *>(u"mniQuit1"_s)));
    QVERIFY(own->actions().contains(w->findChild<QAction *>(u"mniShow1"_s)));

    QDBusMessage click =
        QDBusMessage::createMethodCall(item, menuPath, u"com.canonical.dbusmenu"_s, u"Event"_s);
    const QString show = w->findChild<QAction *>(u"mniShow1"_s)->text().remove(u'&');
    click << labels.value(show) << u"clicked"_s << QVariant::fromValue(QDBusVariant(0)) << 0u;
    QCOMPARE(CallAndWait(click).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(w->isVisible());
    QTRY_VERIFY(w->windowHandle()->isExposed());
}

// A second start of the program hands its activation token to the running
// one, whose hidden window comes up.
void TestWaylandDesktop::secondStartBringsHiddenWindowUp()
{
    const QString program = qEnvironmentVariable("QUILLORY_GUI");
    if (program.isEmpty())
        QSKIP("needs QUILLORY_GUI, the program");
    auto w = NewWindow();
    // Once the start is over: the desktop has bound the hotkeys.
    QTRY_VERIFY_WITH_TIMEOUT(Listed(*w), 60000);
    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    QSignalSpy requests(&server, &TInstanceServer::requested);
    connect(&server, &TInstanceServer::requested, w.get(),
        [&w](const QJsonObject &request) { DispatchInstanceRequest(*w, request); });
    w->hide();
    QVERIFY(!w->isVisible());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_ACTIVATION_TOKEN"_s, u"second-start-token"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    second.setProcessEnvironment(env);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(program, {});
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QVERIFY2(second.exitCode() == 0, PassOnErrors(second).constData());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<QJsonObject>().value(u"activation-token"_s).toString(),
        u"second-start-token"_s);
    QTRY_VERIFY(w->isVisible());
    QTRY_VERIFY(w->windowHandle()->isExposed());
    // Used up, the token is not left for the programs this one starts.
    QVERIFY(qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN"));
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--take-focus") == 0)
        return TakeFocus(argc, argv);
    // Natively on Wayland where the session has it; elsewhere the test skips.
    // (or through XWayland, when asked).
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (qEnvironmentVariableIsEmpty("QUILLORY_TEST_XWAYLAND"))
        qputenv("QT_QPA_PLATFORM", "wayland");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestWaylandDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandDesktop.moc"
