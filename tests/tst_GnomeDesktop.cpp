#include "look/QuSpeedButton.h"
#include "look/QuSysTray.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/options/OptionsPage.h"
#include "panes/DocumentPane.h"
#include "platform/HotkeyText.h"
#include "platform/InstanceChannel.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/GlobalHotkeys.h"
#include "platform/gui/GnomeKeybindings.h"
#include "support/DesktopSession.h"
#include "support/WindowControls.h"
#include "window/InstanceRequests.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <iostream>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString MediaKeys = u"org.gnome.settings-daemon.plugins.media-keys"_s;
const QString CustomKeybinding = u"org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"_s;
// An entry of the user's own in the list of custom keybindings.
const QString UsersOwn = u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"_s;

// Linux input codes of the keys pressed.
constexpr quint32 KeyLeftCtrl = 29;
constexpr quint32 KeyLeftShift = 42;
constexpr quint32 KeyF9 = 67;
// The Linux input code of the pointer's left button.
constexpr qint32 ButtonLeft = 0x110;

// gsettings run to its end, its output given back; the test waits for the
// process's signal.
QString Gsettings(const QStringList &arguments)
{
    QProcess gsettings;
    QSignalSpy finished(&gsettings, &QProcess::finished);
    gsettings.start(u"gsettings"_s, arguments);
    if (!finished.wait(10000) || gsettings.exitCode() != 0) {
        qWarning("gsettings %s: %s", qPrintable(arguments.join(u' ')),
            gsettings.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

QStringList KeybindingList()
{
    return TGnomeKeybindings::ParseList(Gsettings({u"get"_s, MediaKeys, u"custom-keybindings"_s}));
}

QString KeybindingKey(const QString &path, const QString &key)
{
    return Gsettings({u"get"_s, CustomKeybinding + u':' + path, key});
}

} // namespace

// The window under GNOME Shell on Wayland, natively, in the session the
// test command starts (scripts/gnome-session.sh): GNOME 43 has no portal for
// hotkeys, so the Options page offers GNOME's own keybindings, which its
// settings daemon runs; Mutter tells the clipboard only to the focused
// program.
class TestGnomeDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void keybindingsAddedPressedAndRemoved();
    void copyElsewhereNeverOverwritesTyping();
    void maximisedByTheCompositor();
    void leftEdgeDraggedByThePointer();
    void trayMenuDrawnByTheShell();
    void secondStartTakesFocus();

private:
    std::unique_ptr<TFmTrans> NewWindow();
    QString Source(const std::unique_ptr<TFmTrans> &w) const;
    void Copy(const QString &text);
    QProcess *OtherProgramFocused();
    void Press(const QList<quint32> &keys);
    bool PointerTo(QPoint point);
    bool PointerButton(bool pressed);

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    std::vector<std::unique_ptr<QProcess>> FHelpers;
    // Mutter's remote desktop session: the seat's keyboard.
    std::unique_ptr<QDBusInterface> FRemote;
    // Where the session's pointer is on the screen, once it was put in the
    // top left corner: Mutter moves it only by steps without a screen cast.
    std::optional<QPoint> FPointer;
    // The session's settings folder.
    QString FSessionConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
};

void TestGnomeDesktop::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !TGnomeKeybindings::IsGnomeSession())
        QSKIP("needs a GNOME Wayland session (the test command starts GNOME Shell)");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface()->isServiceRegistered(u"org.gnome.Mutter.RemoteDesktop"_s))
        QSKIP("needs Mutter's RemoteDesktop interface on the session bus");
    // A remote desktop session gives the seat a keyboard, without which
    // wl-copy has no seat to copy on; its key presses are the user's.
    QDBusInterface remote(u"org.gnome.Mutter.RemoteDesktop"_s, u"/org/gnome/Mutter/RemoteDesktop"_s,
        u"org.gnome.Mutter.RemoteDesktop"_s);
    const QDBusReply<QDBusObjectPath> session = remote.call(u"CreateSession"_s);
    QVERIFY2(session.isValid(), qPrintable(session.error().message()));
    FRemote = std::make_unique<QDBusInterface>(u"org.gnome.Mutter.RemoteDesktop"_s, session.value().path(),
        u"org.gnome.Mutter.RemoteDesktop.Session"_s);
    const QDBusMessage started = FRemote->call(u"Start"_s);
    QVERIFY2(started.type() == QDBusMessage::ReplyMessage, qPrintable(started.errorMessage()));
    SetUpWindowTests();
}

void TestGnomeDesktop::init()
{
    SetUpWindowTest(FConfig, FService);
    // GNOME's settings are read from the settings folder's dconf database,
    // which the session's dconf service writes: the test's own settings
    // folder shares it.
    QVERIFY(QDir().mkpath(FSessionConfig + u"/dconf"_s));
    QVERIFY(QFile::link(FSessionConfig + u"/dconf"_s, FConfig->path() + u"/dconf"_s));
}

void TestGnomeDesktop::cleanup()
{
    for (auto &helper : FHelpers) {
        helper->kill();
        helper->waitForFinished(5000);
    }
    FHelpers.clear();
    // GNOME's keybindings as the session had them.
    Gsettings({u"reset"_s, MediaKeys, u"custom-keybindings"_s});
    FService.reset();
    FConfig.reset();
}

std::unique_ptr<TFmTrans> TestGnomeDesktop::NewWindow()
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

QString TestGnomeDesktop::Source(const std::unique_ptr<TFmTrans> &w) const
{
    return Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText();
}

// Another program copies: wl-copy keeps the clipboard until it is replaced.
void TestGnomeDesktop::Copy(const QString &text)
{
    auto copier = std::make_unique<QProcess>();
    copier->start(u"wl-copy"_s, {u"--foreground"_s, text});
    QVERIFY2(copier->waitForStarted(), "wl-copy did not start");
    FHelpers.push_back(std::move(copier));
}

// Another program's window, once it has the focus.
QProcess *TestGnomeDesktop::OtherProgramFocused()
{
    auto other = std::make_unique<QProcess>();
    other->start(QCoreApplication::applicationFilePath(), {u"--take-focus"_s});
    if (!other->waitForStarted())
        return nullptr;
    QProcess *focused = other.get();
    FHelpers.push_back(std::move(other));
    QSignalSpy said(focused, &QProcess::readyReadStandardOutput);
    if (!focused->canReadLine())
        said.wait(15000);
    return focused->readLine().trimmed() == "focused" ? focused : nullptr;
}

// Keys pressed together, then released, as the seat's keyboard.
void TestGnomeDesktop::Press(const QList<quint32> &keys)
{
    for (quint32 key : keys)
        FRemote->call(u"NotifyKeyboardKeycode"_s, key, true);
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        FRemote->call(u"NotifyKeyboardKeycode"_s, *key, false);
}

// The pointer moved to a point of the screen: first into the top left
// corner, which stops it, then by steps from there.
bool TestGnomeDesktop::PointerTo(QPoint point)
{
    if (!FPointer) {
        const QDBusMessage parked = FRemote->call(u"NotifyPointerMotionRelative"_s, -10000.0, -10000.0);
        if (parked.type() != QDBusMessage::ReplyMessage)
            return false;
        FPointer = QPoint(0, 0);
    }
    const QPoint by = point - *FPointer;
    const QDBusMessage moved =
        FRemote->call(u"NotifyPointerMotionRelative"_s, double(by.x()), double(by.y()));
    if (moved.type() != QDBusMessage::ReplyMessage)
        return false;
    FPointer = point;
    return true;
}

bool TestGnomeDesktop::PointerButton(bool pressed)
{
    return FRemote->call(u"NotifyPointerButton"_s, ButtonLeft, pressed).type() == QDBusMessage::ReplyMessage;
}

// GNOME offers no portal for hotkeys: the Options page offers to add the two
// as GNOME's own keybindings, which run quillory-cli; the settings daemon
// runs them at a key press; a second click removes them. The user's own
// keybinding stays in the list throughout.
void TestGnomeDesktop::keybindingsAddedPressedAndRemoved()
{
    const QString cli = qEnvironmentVariable("QUILLORY_CLI");
    QVERIFY2(!cli.isEmpty(), "needs QUILLORY_CLI, the command-line program");
    Gsettings({u"set"_s, MediaKeys, u"custom-keybindings"_s, TGnomeKeybindings::FormatList({UsersOwn})});
    QCOMPARE(KeybindingList(), QStringList {UsersOwn});

    auto w = NewWindow();
    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    connect(&server, &TInstanceServer::requested, w.get(),
        [&w](const QJsonObject &request) { DispatchInstanceRequest(*w, request); });
    QTRY_VERIFY(w->isActiveWindow());

    ShowPage(w, "btnOption");
    auto *page = Ctl<TOptionsPage>(w, "qupnlOption");
    // Once the session bus said there is no portal for hotkeys.
    QTRY_VERIFY_WITH_TIMEOUT(page->GnomeKeybindings(), 15000);
    TGnomeKeybindings *gnome = page->GnomeKeybindings();
    gnome->SetCliPath(cli);
    auto *button = Ctl<TQuSpeedButton>(w, "btnHotkeyGnome");
    QTRY_COMPARE(gnome->State(), TGnomeKeybindings::TState::Absent);
    QVERIFY(button->isVisible());
    QVERIFY(Ctl<QLabel>(w, "lblHotkeyNotice")->isVisible());
    QCOMPARE(button->Caption(), u"Add to GNOME"_s);
    auto *notice = Ctl<QLabel>(w, "lblHotkeyNotice");
    // The offer fits beside its button.
    QTRY_VERIFY2(notice->heightForWidth(notice->width()) <= notice->height(), qPrintable(notice->text()));

    button->click();
    QTRY_COMPARE(gnome->State(), TGnomeKeybindings::TState::Present);
    QCOMPARE(button->Caption(), u"Remove from GNOME"_s);
    QTRY_VERIFY2(notice->heightForWidth(notice->width()) <= notice->height(), qPrintable(notice->text()));
    const QString show = TGnomeKeybindings::ShowHidePath();
    const QString trans = TGnomeKeybindings::TranslatePath();
    QCOMPARE(KeybindingList(), (QStringList {UsersOwn, show, trans}));
    QCOMPARE(KeybindingKey(show, u"command"_s), u"'%1 --show-hide'"_s.arg(cli));
    QCOMPARE(KeybindingKey(show, u"binding"_s), u"'<Control><Shift>F9'"_s);
    QCOMPARE(KeybindingKey(trans, u"command"_s), u"'%1 --translate'"_s.arg(cli));
    QCOMPARE(KeybindingKey(trans, u"binding"_s), u"'<Control><Alt>t'"_s);

    // A press of the keys, as the user makes it, runs the command.
    QVERIFY(w->isVisible());
    // The settings daemon grabs the keys a moment after the list changed;
    // until it has, a press goes to the window.
    bool hidden = false;
    for (int tries = 0; tries < 5 && !hidden; ++tries) {
        Press({KeyLeftCtrl, KeyLeftShift, KeyF9});
        hidden = QTest::qWaitFor([&w] { return !w->isVisible(); }, 3000);
    }
    QVERIFY2(hidden, "the key press did not hide the window");
    Press({KeyLeftCtrl, KeyLeftShift, KeyF9});
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    QTRY_VERIFY(w->windowHandle()->isExposed());

    button->click();
    QTRY_COMPARE(gnome->State(), TGnomeKeybindings::TState::Absent);
    QCOMPARE(button->Caption(), u"Add to GNOME"_s);
    QCOMPARE(KeybindingList(), QStringList {UsersOwn});
    QCOMPARE(KeybindingKey(show, u"command"_s), u"''"_s);
}

// Mutter tells the clipboard only to the focused program: a copy made while
// another program has the focus is taken when the window gets it back, and
// only then; the same text told again at a later focus-in leaves what the
// user typed meanwhile.
void TestGnomeDesktop::copyElsewhereNeverOverwritesTyping()
{
    auto w = NewWindow();
    Ctl<QCheckBox>(w, "chkWatch")->setChecked(true);
    QTRY_VERIFY(w->isActiveWindow());

    Copy(u"copied first"_s);
    QTRY_COMPARE_WITH_TIMEOUT(FService->RequestTexts().size(), 1, 10000);
    QCOMPARE(Source(w), u"copied first"_s);
    QTRY_VERIFY(!Page(w)->Busy());
    QTRY_VERIFY(w->isActiveWindow());
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"typed by the user"_s);

    // The same text copied again elsewhere: nothing new at focus-in.
    QProcess *focused = OtherProgramFocused();
    QVERIFY2(focused, "the other program did not get the focus");
    QTRY_VERIFY(!w->isActiveWindow());
    Copy(u"copied first"_s);
    QSignalSpy told(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    focused->kill();
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 10000);
    QTRY_VERIFY(!told.isEmpty());
    QCOMPARE(Source(w), u"typed by the user"_s);
    QCOMPARE(FService->RequestTexts().size(), 1);

    // A new text copied elsewhere is taken at focus-in, once.
    focused = OtherProgramFocused();
    QVERIFY2(focused, "the other program did not get the focus");
    QTRY_VERIFY(!w->isActiveWindow());
    Copy(u"copied elsewhere"_s);
    focused->kill();
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(FService->RequestTexts().size(), 2, 10000);
    QCOMPARE(Source(w), u"copied elsewhere"_s);
    QTRY_VERIFY(!Page(w)->Busy());
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"typed again"_s);
    focused = OtherProgramFocused();
    QVERIFY2(focused, "the other program did not get the focus");
    QTRY_VERIFY(!w->isActiveWindow());
    told.clear();
    focused->kill();
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 10000);
    QTRY_VERIFY(!told.isEmpty());
    QCOMPARE(Source(w), u"typed again"_s);
    QCOMPARE(FService->RequestTexts().size(), 2);

    // The Options page says what the watch does here.
    ShowPage(w, "btnOption");
    QVERIFY(Ctl<QLabel>(w, "lblClipboardDesktop")->isVisible());
}

// Maximised through the window's state, the window fills the work area GNOME
// Shell gives it, read back from its geometry, and comes back to its size.
void TestGnomeDesktop::maximisedByTheCompositor()
{
    {
        TOptions stored;
        QVERIFY(stored.Load());
        stored.windowBounds = QRect(40, 30, 760, 560);
        stored.windowMaximized = false;
        QVERIFY(stored.SaveWindowState());
    }
    auto w = NewWindow();
    QTRY_VERIFY(w->windowHandle()->isExposed());
    QTRY_COMPARE(w->size(), QSize(760, 560));
    // The shell's top bar is not left out of what Qt calls available here:
    // the window fills the screen's width and all its height but the bar's.
    const QRect screen = w->screen()->geometry();

    Chrome(w)->ToggleMaximized();
    QTRY_VERIFY(w->windowState().testFlag(Qt::WindowMaximized));
    QTRY_COMPARE(w->frameGeometry().width(), screen.width());
    QVERIFY2(
        w->frameGeometry().height() <= screen.height() && w->frameGeometry().height() >= screen.height() - 48,
        qPrintable(u"%1 high"_s.arg(w->frameGeometry().height())));
    QVERIFY(Chrome(w)->Maximized());

    Chrome(w)->ToggleMaximized();
    QTRY_VERIFY(!w->windowState().testFlag(Qt::WindowMaximized));
    QTRY_COMPARE(w->size(), QSize(760, 560));
}

// The left edge dragged with the pointer, as the user drags it: GNOME Shell
// resizes the window from that edge, so the right edge stays where it was;
// both read back from where the pointer meets the window.
void TestGnomeDesktop::leftEdgeDraggedByThePointer()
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
    QTRY_COMPARE(w->size(), QSize(760, 560));
    TPointerProbe probe;
    w->windowHandle()->installEventFilter(&probe);
    TNoToolTips noToolTips;
    qApp->installEventFilter(&noToolTips);
    // From the top left corner, wherever the pointer was left.
    FPointer.reset();

    // Where the window is: the pointer put at two points of the screen meets
    // it at two points of its own, the same step apart (which tells them from
    // an enter left over from before). A window of its size anywhere on the
    // screen covers both points.
    const QPoint probePoint(640, 400);
    const QPoint step(10, 10);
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
            // Away first (right of the shell's top bar's middle), then met
            // once before the step, so that the two are not told as one.
            if (!PointerTo(QPoint(1200, 60)) || !PointerTo(probePoint))
                return std::nullopt;
            if (!QTest::qWaitFor([&] { return !probe.Seen.isEmpty(); }, 3000)
                || !PointerTo(probePoint + step))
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

    // Onto the left edge, halfway down, then pressed: the shell takes the
    // pointer (the window sees it leave) and resizes.
    const QPoint edge = *origin + QPoint(1, 280);
    QVERIFY(PointerTo(edge));
    QTRY_COMPARE(probe.Last, QPoint(1, 280));
    const int leaves = probe.Leaves;
    QVERIFY(PointerButton(true));
    QTRY_COMPARE(probe.Presses, 1);
    // The shell takes the pointer from the window at the first move once it
    // has begun the resize, which it begins when the window asks; the edge
    // follows the pointer from where it was pressed.
    bool taken = false;
    for (int part = 1; part <= 4; ++part) {
        QVERIFY(PointerTo(edge + QPoint(part * 25, 0)));
        taken = taken || QTest::qWaitFor([&] { return probe.Leaves > leaves; }, 2000);
    }
    QVERIFY2(taken, "the shell did not take the pointer");
    QVERIFY(PointerButton(false));

    // 100 pixels narrower, the right edge where it was: the pointer, moved on
    // twice from where the edge went with it, meets the window at two points
    // of its own, the second step apart.
    QTRY_COMPARE(w->size(), QSize(660, 560));
    const QPoint let = edge + QPoint(100, 0);
    const QPoint secondStep(7, 3);
    std::optional<QPoint> found;
    for (int tries = 0; tries < 3 && !found; ++tries) {
        probe.Seen.clear();
        QVERIFY(PointerTo(let + step));
        if (!QTest::qWaitFor([&] { return !probe.Seen.isEmpty(); }, 3000))
            continue;
        QVERIFY(PointerTo(let + step + secondStep));
        const bool met = QTest::qWaitFor(
            [&] {
                for (qsizetype j = 1; j < probe.Seen.size() && !found; ++j)
                    if (probe.Seen.at(j) - probe.Seen.at(j - 1) == secondStep)
                        found = let + step + secondStep - probe.Seen.at(j);
                return found.has_value();
            },
            3000);
        if (!met)
            QVERIFY(PointerTo(let));
    }
    QVERIFY2(found, qPrintable(u"the pointer met the window at %1 points"_s.arg(probe.Seen.size())));
    const QPoint moved = *found;
    QCOMPARE(moved, *origin + QPoint(100, 0));
    QCOMPARE(moved.x() + w->width(), origin->x() + 760);
}

// The AppIndicator extension hosts the tray icon: the icon's menu is a
// DBusMenu the shell draws, with the window's menu's items.
void TestGnomeDesktop::trayMenuDrawnByTheShell()
{
    QDBusInterface watcher(
        u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s, u"org.kde.StatusNotifierWatcher"_s);
    if (!watcher.isValid())
        QSKIP("the AppIndicator extension did not start in this shell");
    const QStringList before = watcher.property("RegisteredStatusNotifierItems").toStringList();
    auto w = NewWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<TQuSysTray *>()->InTray(), 10000);
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &entry : watcher.property("RegisteredStatusNotifierItems").toStringList())
                if (!before.contains(entry))
                    item = entry;
            return !item.isEmpty();
        }(),
        10000);
    // The extension names an item "bus name@path".
    const qsizetype at = item.indexOf(u"@/"_s);
    QVERIFY2(at > 0, qPrintable(item));
    const QString service = item.left(at);
    const QString path = item.mid(at + 1);

    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierItem"_s << u"Menu"_s;
    const QDBusMessage menuReply = CallAndWait(get);
    QVERIFY2(menuReply.type() == QDBusMessage::ReplyMessage, qPrintable(menuReply.errorMessage()));
    const QString menuPath =
        menuReply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    QVERIFY(!menuPath.isEmpty());
    QVERIFY(menuPath != u"/NO_DBUSMENU"_s);

    QDBusMessage layout =
        QDBusMessage::createMethodCall(service, menuPath, u"com.canonical.dbusmenu"_s, u"GetLayout"_s);
    layout << 0 << -1 << QStringList {u"label"_s};
    const QDBusMessage layoutReply = CallAndWait(layout);
    QCOMPARE(layoutReply.type(), QDBusMessage::ReplyMessage);
    QMap<QString, int> labels;
    ReadLayout(layoutReply.arguments().value(1).value<QDBusArgument>(), labels);
    for (const char *name : {"mniShow1", "mniOntop1", "mniAbout1", "mniQuit1"}) {
        const QString text = w->findChild<QAction *>(QLatin1String(name))->text().remove(u'&');
        QVERIFY2(labels.contains(text), name);
    }
}

// A second start of the program, with the activation token GNOME Shell gave
// it, brings the running window forward: it takes the focus from another
// program's window.
void TestGnomeDesktop::secondStartTakesFocus()
{
    const QString program = qEnvironmentVariable("QUILLORY_GUI");
    QVERIFY2(!program.isEmpty(), "needs QUILLORY_GUI, the program");
    auto w = NewWindow();
    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    QSignalSpy requests(&server, &TInstanceServer::requested);
    connect(&server, &TInstanceServer::requested, w.get(),
        [&w](const QJsonObject &request) { DispatchInstanceRequest(*w, request); });
    QTRY_VERIFY(w->isActiveWindow());
    QVERIFY2(OtherProgramFocused(), "the other program did not get the focus");
    QTRY_VERIFY(!w->isActiveWindow());

    // The token the shell makes when it starts a program (the tests'
    // extension of the shell hands it out).
    QDBusInterface shell(
        u"org.quillory.TestShell"_s, u"/org/quillory/TestShell"_s, u"org.quillory.TestShell"_s);
    const QDBusReply<QString> token = shell.call(u"ActivationToken"_s);
    QVERIFY2(token.isValid(), qPrintable(token.error().message()));
    QVERIFY(!token.value().isEmpty());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_ACTIVATION_TOKEN"_s, token.value());
    env.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    second.setProcessEnvironment(env);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(program, {});
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    QCOMPARE(requests.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 10000);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--take-focus") == 0)
        return TakeFocus(argc, argv);
    // Natively on Wayland where the session has it; elsewhere the test skips.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "offscreen" : "wayland");
    QApplication app(argc, argv);
    TestGnomeDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_GnomeDesktop.moc"
