/*
 * Tests the tray icon in two ways. With a TNullTrayIcon behind it, mouse messages are fed straight
 * to Notify, which needs no tray. The other tests start from a real icon: they wait until the tray
 * has given it a place, let xdotool click there and poll for the outcome. These are skipped while
 * FTrayer is null, which is how initTestCase reports that the platform or a tool is absent.
 * TEventLog turns the signals into short strings, so that one list comparison checks both what
 * fired and in which order.
 */
#include "look/QuSysTray.h"
#include "platform/gui/NullTrayIcon.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Each call makes a new icon with a cache key of its own, even for the same colour. The animation
// test tells icons apart by that key.
QIcon Picture(QColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// What the tray's events said, in order.
struct TEventLog
{
    QStringList Events;

    // The handlers keep the log's address and stay connected as long as the tray lives, so the log
    // must stay in place while the tray can still fire.
    explicit TEventLog(TQuSysTray &tray)
    {
        QObject::connect(&tray, &TQuSysTray::iconClick, &tray,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint &) {
                Events << u"click "_s + Name(b);
            });
        QObject::connect(&tray, &TQuSysTray::iconDblClick, &tray, [this] { Events << u"double"_s; });
        QObject::connect(&tray, &TQuSysTray::iconMouseDown, &tray,
            [this](Qt::MouseButton b, const TQuSysTray::TShiftState &s, const QPoint &) {
                // The second press of a double click is logged as "down left double", which sets
                // it apart from the first.
                Events << u"down "_s + Name(b) + (s.Double ? u" double"_s : QString());
            });
        QObject::connect(&tray, &TQuSysTray::iconMouseUp, &tray,
            [this](Qt::MouseButton b, const TQuSysTray::TShiftState &, const QPoint &) {
                Events << u"up "_s + Name(b);
            });
    }

    // Any button other than left and right reads as "middle".
    static QString Name(Qt::MouseButton button)
    {
        return button == Qt::LeftButton ? u"left"_s : button == Qt::RightButton ? u"right"_s : u"middle"_s;
    }
};

} // namespace

// The tray icon: its rules on any platform, and clicks on its real place in
// a real tray (Debian's trayer on the X server the test command starts).
class TestTrayIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void hintCut();
    void messages_data();
    void messages();
    void disabledFiresNothing();
    void leftPopupMode();
    void emptyIcon();
    void animation();
    void leftClickOnTheIcon();
    void rightClickOpensMenu();
    void doubleClickOnTheIcon();
    void hiddenStartShownByTrayClick();
    void trayMenuShowsTheWindow();
    void rightClickBringsWindowForward_data();
    void rightClickBringsWindowForward();

private:
    QPoint WaitForIcon(const TQuSysTray &tray);
    void Click(const QPoint &at, int button, int repeat = 1);

    // Null unless the platform is xcb and both trayer and xdotool were found. The tests on a real
    // icon look at this to skip themselves.
    std::unique_ptr<QProcess> FTrayer;
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestTrayIcon::initTestCase()
{
    SetUpWindowTests();
    if (QGuiApplication::platformName() != u"xcb"_s || QStandardPaths::findExecutable(u"trayer"_s).isEmpty()
        || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        return;
    FTrayer = std::make_unique<QProcess>();
    FTrayer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The panel takes 200 by 32 pixels at the top left of the screen. Tests that show windows of
    // their own have to keep clear of it, or the click would land on the window.
    FTrayer->start(u"trayer"_s,
        {u"--edge"_s, u"top"_s, u"--align"_s, u"left"_s, u"--widthtype"_s, u"pixel"_s, u"--width"_s, u"200"_s,
            u"--height"_s, u"32"_s});
    QVERIFY(FTrayer->waitForStarted());
    // A started process is not yet a tray: trayer first has to announce itself on the X server, so
    // this polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestTrayIcon::cleanupTestCase()
{
    if (FTrayer) {
        FTrayer->terminate();
        // Asked to end first, and killed only if it still runs after five seconds. Either way the
        // process is waited for before the test program goes on.
        if (!FTrayer->waitForFinished(5000)) {
            FTrayer->kill();
            FTrayer->waitForFinished(5000);
        }
    }
}

void TestTrayIcon::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestTrayIcon::cleanup()
{
    FService.reset();
    FConfig.reset();
}

QPoint TestTrayIcon::WaitForIcon(const TQuSysTray &tray)
{
    QPoint centre;
    // On failure QTRY_VERIFY leaves its function with a plain return, which does not compile in
    // one that returns a point; hence the lambda. A wait that runs out is recorded as a failure,
    // but only the lambda ends, and the lines below still run.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(tray.IconGeometry().width() > 0, 10000); }();
    // Let the tray place it before aiming at it.
    QTest::qWait(300);
    centre = tray.IconGeometry().center();
    return centre;
}

// Button numbers are those of X: 1 is left, 3 is right. Repeated clicks come 80 ms apart, close
// enough for a double click. Waiting for the process runs no event loop here, so the tray handles
// the clicks only afterwards; callers therefore poll for the effect.
void TestTrayIcon::Click(const QPoint &at, int button, int repeat)
{
    QProcess x;
    x.start(u"xdotool"_s,
        {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"--repeat"_s,
            QString::number(repeat), u"--delay"_s, u"80"_s, QString::number(button)});
    QVERIFY(x.waitForFinished(10000));
}

void TestTrayIcon::hintCut()
{
    TQuSysTray tray(nullptr, std::make_unique<TNullTrayIcon>());
    QCOMPARE(tray.Hint(), u"QuSysTray"_s);
    const QString seventy(70, u'h');
    tray.SetHint(seventy);
    // A hint keeps at most 63 characters: of 70 the last 7 are dropped, and one of exactly 63
    // stays whole.
    QCOMPARE(tray.Hint(), seventy.left(63));
    tray.SetHint(seventy.left(63));
    QCOMPARE(tray.Hint(), seventy.left(63));
}

void TestTrayIcon::messages_data()
{
    using M = TQuSysTray::TTrayMessage;
    QTest::addColumn<QList<M>>("messages");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("menu");
    QTest::newRow("left click") << QList<M> {M::LeftDown, M::LeftUp}
                                << QStringList {u"down left"_s, u"click left"_s, u"up left"_s} << false;
    // The click is reported on release, before the "up" event, and only after a plain press. The
    // second press fires "double" and then a marked "down"; its release gives "up" without another
    // click.
    QTest::newRow("left double click") << QList<M> {M::LeftDown, M::LeftUp, M::LeftDouble, M::LeftUp}
                                       << QStringList {u"down left"_s, u"click left"_s, u"up left"_s,
                                              u"double"_s, u"down left double"_s, u"up left"_s}
                                       << false;
    QTest::newRow("right click") << QList<M> {M::RightDown, M::RightUp}
                                 << QStringList {u"down right"_s, u"click right"_s, u"up right"_s} << true;
    // The middle button gives no click event, only down and up.
    QTest::newRow("middle click") << QList<M> {M::MiddleDown, M::MiddleUp}
                                  << QStringList {u"down middle"_s, u"up middle"_s} << false;
    QTest::newRow("release without press") << QList<M> {M::LeftUp} << QStringList {u"up left"_s} << false;
}

// The mouse messages and the events they fire, with the default popup rule
// (the right button opens the menu).
void TestTrayIcon::messages()
{
    QFETCH(QList<TQuSysTray::TTrayMessage>, messages);
    QFETCH(QStringList, events);
    QFETCH(bool, menu);
    QWidget owner;
    owner.show();
    QMenu popup;
    popup.addAction(u"Quit"_s);
    // Declared after the owner and the menu, so it is destroyed before them, while what it points
    // to still exists.
    TQuSysTray tray(&owner, std::make_unique<TNullTrayIcon>());
    tray.SetPopupMenu(&popup);
    TEventLog log(tray);
    for (const auto message : messages)
        tray.Notify(message, QPoint(300, 300));
    QCOMPARE(log.Events, events);
    QCOMPARE(popup.isVisible(), menu);
    if (menu) {
        // Aligned to the right: the menu ends at the pointer.
        QCOMPARE(popup.geometry().right() + 1, 300);
        popup.close();
    }
}

void TestTrayIcon::disabledFiresNothing()
{
    TQuSysTray tray(nullptr, std::make_unique<TNullTrayIcon>());
    tray.SetIcon(Picture(Qt::red));
    tray.SetActive(true);
    tray.SetEnabled(false);
    TEventLog log(tray);
    tray.Notify(TQuSysTray::TTrayMessage::LeftDown, {});
    tray.Notify(TQuSysTray::TTrayMessage::LeftUp, {});
    QVERIFY(log.Events.isEmpty());
    // Disabling silences the events only; the icon stays in the tray.
    QVERIFY(tray.InTray());
}

void TestTrayIcon::leftPopupMode()
{
    QMenu popup;
    popup.addAction(u"Quit"_s);
    TQuSysTray tray(nullptr, std::make_unique<TNullTrayIcon>());
    tray.SetPopupMenu(&popup);
    tray.SetPopupMode(TQuSysTray::pmLeftClick);
    tray.SetPopupAlign(TQuSysTray::paLeft);
    tray.Notify(TQuSysTray::TTrayMessage::RightDown, QPoint(200, 200));
    QVERIFY(!popup.isVisible());
    // The press alone opens the menu, no release is needed. With left alignment its left edge
    // stands at the pointer, x = 200.
    tray.Notify(TQuSysTray::TTrayMessage::LeftDown, QPoint(200, 200));
    QVERIFY(popup.isVisible());
    QCOMPARE(popup.geometry().left(), 200);
    popup.close();
}

// Active asks for the icon even without a picture; an update never adds an
// empty one, and takes away one that became empty.
void TestTrayIcon::emptyIcon()
{
    TQuSysTray tray(nullptr, std::make_unique<TNullTrayIcon>());
    tray.SetActive(true);
    QVERIFY(tray.InTray());
    // Changing the hint is an update too, and with no picture set it takes the icon out again.
    tray.SetHint(u"x"_s);
    QVERIFY(!tray.InTray());
    tray.SetIcon(Picture(Qt::blue));
    QVERIFY(tray.InTray());
    tray.SetIcon(QIcon());
    QVERIFY(!tray.InTray());
    // With Active off, setting a picture alone does not bring the icon back.
    tray.SetActive(false);
    tray.SetIcon(Picture(Qt::blue));
    QVERIFY(!tray.InTray());
}

void TestTrayIcon::animation()
{
    TQuSysTray tray(nullptr, std::make_unique<TNullTrayIcon>());
    const QIcon still = Picture(Qt::black);
    tray.SetIcon(still);
    tray.SetActive(true);
    // Without pictures the icon stays as it is.
    tray.SetAnimated(true);
    QTest::qWait(450);
    // QIcon has no comparison operator, but copies of an icon share its cache key, so equal keys
    // mean the same picture.
    QCOMPARE(tray.CurrentIcon().cacheKey(), still.cacheKey());
    tray.SetAnimated(false);

    const QList<QIcon> frames {Picture(Qt::red), Picture(Qt::green), Picture(Qt::blue)};
    tray.SetImages(frames);
    tray.SetInterval(40);
    tray.SetAnimated(true);
    QCOMPARE(tray.FrameIndex(), 0);
    // The frame after each tick of the animation's timer, read right after the
    // tray's own step, so that a busy machine skips no frame of the record.
    auto *timer = tray.findChild<QTimer *>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 40);
    QList<int> seen {0};
    // Slots of one signal run in the order they were connected. The tray's own step was connected
    // earlier, so this one reads the index already moved on.
    QObject::connect(timer, &QTimer::timeout, &tray, [&] { seen.append(tray.FrameIndex()); });
    QTRY_VERIFY(seen.size() >= 5);
    // The list starts with frame 0 before any tick, so four ticks are enough: 1, 2, back to 0,
    // then 1 show that the frames wrap around.
    QCOMPARE(seen.mid(0, 5), (QList<int> {0, 1, 2, 0, 1}));
    QCOMPARE(tray.CurrentIcon().cacheKey(), frames.at(tray.FrameIndex()).cacheKey());
    // Stopping in the middle of the sequence brings back the icon set with SetIcon, not the last
    // frame.
    tray.SetAnimated(false);
    QCOMPARE(tray.CurrentIcon().cacheKey(), still.cacheKey());
}

void TestTrayIcon::leftClickOnTheIcon()
{
    if (!FTrayer)
        QSKIP("needs an X server and trayer");
    QMenu popup;
    popup.addAction(u"Quit"_s);
    TQuSysTray tray;
    tray.SetIcon(Picture(Qt::red));
    tray.SetPopupMenu(&popup);
    tray.SetActive(true);
    const QPoint at = WaitForIcon(tray);
    // Attached only once the icon has its place, so the log holds nothing but what the click
    // causes.
    TEventLog log(tray);
    Click(at, 1);
    QTRY_COMPARE(log.Events, (QStringList {u"down left"_s, u"click left"_s, u"up left"_s}));
    // By default the left button reports a click and leaves the menu closed.
    QVERIFY(!popup.isVisible());
}

void TestTrayIcon::rightClickOpensMenu()
{
    if (!FTrayer)
        QSKIP("needs an X server and trayer");
    QWidget owner;
    // Away from the tray at the top left.
    owner.setGeometry(400, 400, 200, 100);
    owner.show();
    QMenu popup;
    popup.addAction(u"Quit"_s);
    TQuSysTray tray(&owner);
    tray.SetIcon(Picture(Qt::green));
    tray.SetPopupMenu(&popup);
    tray.SetActive(true);
    const QPoint at = WaitForIcon(tray);
    TEventLog log(tray);
    Click(at, 3);
    QTRY_COMPARE(log.Events, (QStringList {u"down right"_s, u"click right"_s, u"up right"_s}));
    QTRY_VERIFY(popup.isVisible());
    popup.close();
}

void TestTrayIcon::doubleClickOnTheIcon()
{
    if (!FTrayer)
        QSKIP("needs an X server and trayer");
    TQuSysTray tray;
    tray.SetIcon(Picture(Qt::blue));
    tray.SetActive(true);
    const QPoint at = WaitForIcon(tray);
    TEventLog log(tray);
    Click(at, 1, 2);
    // The log is read as soon as "double" appears, when the last release may still be on its way.
    // So only the two entries from "double" on are compared, not the whole list.
    QTRY_VERIFY(log.Events.contains(u"double"_s));
    QCOMPARE(log.Events.count(u"click left"_s), 1);
    QCOMPARE(log.Events.mid(log.Events.indexOf(u"double"_s), 2),
        (QStringList {u"double"_s, u"down left double"_s}));
}

// Started at login the window stays hidden behind its tray icon; a click on
// the icon brings it.
void TestTrayIcon::hiddenStartShownByTrayClick()
{
    if (!FTrayer)
        QSKIP("needs an X server and trayer");
    // With true the window is built but not shown, as the next check confirms; its tray icon is
    // there all the same.
    auto w = std::make_unique<TFmTrans>(true);
    QVERIFY(!w->isVisible());
    auto *tray = Ctl<TQuSysTray>(w, "qusystry1");
    QCOMPARE(tray->Hint(), u"Quillory 5.3"_s);
    Click(WaitForIcon(*tray), 1);
    QTRY_VERIFY(w->isVisible());
    QVERIFY(w->ShowMainForm());
}

// The tray's menu offers to show the window, which the window's own menu
// does not.
void TestTrayIcon::trayMenuShowsTheWindow()
{
    if (!FTrayer)
        QSKIP("needs an X server and trayer");
    auto w = std::make_unique<TFmTrans>(true);
    auto *tray = Ctl<TQuSysTray>(w, "qusystry1");
    auto *menu = Ctl<QMenu>(w, "pmTrans");
    // Both ways of opening use this one menu, so the action's visibility has to be set anew each
    // time it opens. The test opens it from the tray first and then from the window to see both
    // states.
    auto *show = Ctl<QAction>(w, "mniShow1");
    Click(WaitForIcon(*tray), 3);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(show->isVisible());
    // Chosen with the mouse, as a person would.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(show).center());
    QTRY_VERIFY(w->isVisible());
    // The menu must be closed before the next click, or the later check for a visible menu could
    // pass on the old one.
    QTRY_VERIFY(!menu->isVisible());
    // The window's own menu goes without it.
    QTest::mouseClick(Ctl<QLabel>(w, "lblCap"), Qt::RightButton, {}, QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!show->isVisible());
    menu->close();
}

void TestTrayIcon::rightClickBringsWindowForward_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("behind another window") << false;
    QTest::newRow("minimised") << true;
}

// A right click on the icon brings the window to the front, restored, and
// opens the menu; once the menu is gone the window has the keyboard.
void TestTrayIcon::rightClickBringsWindowForward()
{
    QFETCH(bool, minimised);
    if (!FTrayer)
        QSKIP("needs an X server and trayer");
    auto w = std::make_unique<TFmTrans>(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget other;
    other.setWindowTitle(u"Another program"_s);
    // 60 pixels smaller on every side, so the centre of this window lies inside both. Asking which
    // window is on top at that point tells which of the two is in front.
    other.setGeometry(w->geometry().adjusted(60, 60, -60, -60));
    other.show();
    other.raise();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    const QPoint inBoth = other.geometry().center();
    // The other window must be in front first, or the same check after the click would prove
    // nothing.
    QTRY_COMPARE(QApplication::topLevelAt(inBoth), &other);
    if (minimised) {
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
    }

    auto *tray = Ctl<TQuSysTray>(w, "qusystry1");
    auto *menu = Ctl<QMenu>(w, "pmTrans");
    const QPoint at = WaitForIcon(*tray);
    Click(at, 3);
    QTRY_VERIFY(menu->isVisible());
    // At the pointer, as far as the screen's edge lets it.
    QVERIFY(menu->geometry().adjusted(0, 0, 1, 1).contains(at));
    QVERIFY(!w->isMinimized());
    QTRY_COMPARE(QApplication::topLevelAt(inBoth), w.get());
    menu->close();
    // An open menu holds the keyboard, so the active window is checked only after it has closed,
    // and polled for, since activation arrives later from the X server.
    QTRY_COMPARE(QApplication::activeWindow(), w.get());
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestTrayIcon>(argc, argv);
}
#include "tst_TrayIcon.moc"
