/*
 * Tests the clipboard, global hotkeys and tray icon through their common interfaces, with the
 * backends from the Create functions, the null ones and a scripted hotkey backend. Calls go in
 * through the interface, and the results are read from return values, from signals and, for the
 * real backends, from Qt's own clipboard and tray objects. The hotkey tests reach the shared logic
 * of TGlobalHotkeys: Register() and Unregister() in the base class decide when DoRegister() and
 * DoUnregister() are called, and the lists in TScriptedHotkeys record those calls.
 */
#include "platform/gui/Clipboard.h"
#include "platform/gui/GlobalHotkeys.h"
#include "platform/gui/GuiBackends.h"
#include "platform/gui/NullClipboard.h"
#include "platform/gui/NullGlobalHotkeys.h"
#include "platform/gui/NullTrayIcon.h"
#include "platform/gui/TrayIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A hotkey backend that holds every combination but Ctrl+Alt+T, which
// another program has: what an X server would answer.
class TScriptedHotkeys final : public TGlobalHotkeys
{
public:
    bool IsAvailable() const override { return true; }
    // Ids in the order the base class asked for them, refused ones left out. An id appears again
    // when it is grabbed again.
    QList<int> Grabbed;
    QList<int> Ungrabbed;

    // Plays the key press that a real backend would report. It emits the id as given, whether or
    // not that id is registered.
    void Press(int id) { Q_EMIT activated(id); }

protected:
    TResult DoRegister(int id, QKeyCombination combination) override
    {
        // A refused combination returns before the id is recorded, so Grabbed lists successful
        // grabs only.
        if (combination == QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T))
            return TResult::Taken;
        Grabbed.append(id);
        return TResult::Registered;
    }
    void DoUnregister(int id) override { Ungrabbed.append(id); }
};

} // namespace

// The desktop facilities of the GUI library: the clipboard on Qt's, the tray
// icon, the hotkey registry, and their null backends.
class TestPlatformGui : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nullBackendsFailCleanly();
    void clipboardCopiesAndReads();
    void clipboardTellsChanges_data();
    void clipboardTellsChanges();
    void hotkeyRegistrations();
    void hotkeyCombinations_data();
    void hotkeyCombinations();
    void trayToolTip_data();
    void trayToolTip();
    void trayClicks_data();
    void trayClicks();
};

void TestPlatformGui::nullBackendsFailCleanly()
{
    TNullClipboard clipboard;
    QSignalSpy changes(&clipboard, &TClipboard::changed);
    QVERIFY(!clipboard.IsAvailable());
    QVERIFY(!clipboard.SetText(u"x"_s));
    // std::nullopt means that there is no text to be had, which differs from an empty text.
    QCOMPARE(clipboard.Text(), std::nullopt);
    QCOMPARE(changes.count(), 0);

    TNullGlobalHotkeys hotkeys;
    QVERIFY(!hotkeys.IsAvailable());
    QCOMPARE(hotkeys.Register(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F9)),
        TGlobalHotkeys::TResult::Unavailable);
    QVERIFY(!hotkeys.IsRegistered(1));
    // Giving up an id that was never registered must do no harm.
    hotkeys.Unregister(1);

    TNullTrayIcon tray;
    QMenu menu;
    tray.SetIcon(QIcon(u":/quillory.png"_s));
    tray.SetMenu(&menu);
    tray.SetVisible(true);
    QVERIFY(!tray.IsAvailable());
    QVERIFY(!tray.IsVisible());
    // The wish to be visible is remembered apart from the actual state: IsWanted() is true after
    // SetVisible(true), although nothing can be shown.
    QVERIFY(tray.IsWanted());
    QCOMPARE(tray.Menu(), &menu);
}

void TestPlatformGui::clipboardCopiesAndReads()
{
    const auto clipboard = CreateClipboard();
    QVERIFY(clipboard->IsAvailable());
    QVERIFY(clipboard->SetText(u"Grüße, 世界"_s));
    // Read once through Qt and once through the interface, so that a fault in SetText() cannot be
    // hidden by a matching one in Text().
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Grüße, 世界"_s);
    QCOMPARE(clipboard->Text(), u"Grüße, 世界"_s);
    QVERIFY(clipboard->SetText(QString()));
    // Here the result holds a value, the empty string. Only contents without text, like the
    // picture below, give std::nullopt.
    QCOMPARE(clipboard->Text(), QString());

    CopyTextToClipboard(u"copied back"_s);
    QCOMPARE(clipboard->Text(), u"copied back"_s);

    // A picture alone is no text.
    auto *picture = new QMimeData;
    picture->setImageData(QImage(2, 2, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    QCOMPARE(clipboard->Text(), std::nullopt);
}

void TestPlatformGui::clipboardTellsChanges_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QByteArray>("hint"); // null: none
    QTest::addColumn<bool>("secret");

    QTest::newRow("the program's own copy") << true << QByteArray() << false;
    QTest::newRow("another program's text") << false << QByteArray() << false;
    // The hint counts only with the value "secret"; the next row has the same format with another
    // value and must not be marked.
    QTest::newRow("a password manager's secret") << false << QByteArray("secret") << true;
    QTest::newRow("a hint that is no secret") << false << QByteArray("public") << false;
}

void TestPlatformGui::clipboardTellsChanges()
{
    QFETCH(bool, own);
    QFETCH(QByteArray, hint);
    QFETCH(bool, secret);
    const auto clipboard = CreateClipboard();
    QList<TClipboardChange> changes;
    connect(clipboard.get(), &TClipboard::changed, this,
        [&changes](TClipboardChange change) { changes.append(change); });
    if (own) {
        // Goes through TClipboard, which is what makes the change the program's own.
        clipboard->SetText(u"result"_s);
    } else {
        // Another program's copy, as the platform hands it over.
        auto *data = new QMimeData;
        data->setText(u"hunter2"_s);
        // A null QByteArray leaves the format out altogether, which is not the same as a hint with
        // an empty value.
        if (!hint.isNull())
            data->setData(u"x-kde-passwordManagerHint"_s, hint);
        // This copy is made by the same process but past TClipboard, and is expected with Own
        // false. So Own has to tell how the text was set, not merely which process holds the
        // clipboard.
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // The notice may come later through the event loop and may come more than once, so the test
    // polls and then looks at the last one.
    QTRY_VERIFY(!changes.isEmpty());
    QCOMPARE(changes.last().Own, own);
    QCOMPARE(changes.last().Secret, secret);
}

// The registry of ids: one combination per id, grabs and ungrabs paired,
// the backend's answer passed on at once.
void TestPlatformGui::hotkeyRegistrations()
{
    TScriptedHotkeys hotkeys;
    QSignalSpy activated(&hotkeys, &TGlobalHotkeys::activated);
    const QKeyCombination show(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F9);
    const QKeyCombination taken(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);

    QCOMPARE(hotkeys.Register(1, show), TGlobalHotkeys::TResult::Registered);
    QVERIFY(hotkeys.IsRegistered(1));
    QCOMPARE(hotkeys.Register(2, taken), TGlobalHotkeys::TResult::Taken);
    QVERIFY(!hotkeys.IsRegistered(2));
    // The refused attempt must leave no trace of id 2, or this call would ungrab something that
    // was never grabbed.
    hotkeys.Unregister(2); // nothing held: nothing to ungrab
    QCOMPARE(hotkeys.Ungrabbed, QList<int>());

    // A new combination for an id drops the old grab first, also when the
    // new one is refused.
    QCOMPARE(hotkeys.Register(1, QKeyCombination(Qt::AltModifier, Qt::Key_F10)),
        TGlobalHotkeys::TResult::Registered);
    QCOMPARE(hotkeys.Ungrabbed, QList<int> {1});
    QCOMPARE(hotkeys.Register(1, taken), TGlobalHotkeys::TResult::Taken);
    // The second 1 is the Alt+F10 grab, dropped before the taken combination was tried. The old
    // combination is not restored, so id 1 ends up with none.
    QCOMPARE(hotkeys.Ungrabbed, (QList<int> {1, 1}));
    QVERIFY(!hotkeys.IsRegistered(1));

    // Id 2 is not registered at this point: the signal carries whatever id the backend reports,
    // and the registry does not filter it.
    hotkeys.Press(2);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().toInt(), 2);
}

void TestPlatformGui::hotkeyCombinations_data()
{
    QTest::addColumn<QKeyCombination>("combination");
    QTest::addColumn<TGlobalHotkeys::TResult>("result");

    using R = TGlobalHotkeys::TResult;
    QTest::newRow("F5 alone") << QKeyCombination(Qt::Key_F5) << R::Registered;
    // Num Lock is accepted as a key of its own, unlike the modifier keys in the last rows.
    QTest::newRow("Ctrl+Alt+Num Lock")
        << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_NumLock) << R::Registered;
    // The scripted backend would accept these combinations, as it refuses only Ctrl+Alt+T.
    // NotSupported therefore has to come from the base class.
    QTest::newRow("no key") << QKeyCombination(Qt::ControlModifier, Qt::Key(0)) << R::NotSupported;
    QTest::newRow("unknown key") << QKeyCombination(Qt::Key_unknown) << R::NotSupported;
    QTest::newRow("Ctrl alone") << QKeyCombination(Qt::ControlModifier, Qt::Key_Control) << R::NotSupported;
    QTest::newRow("Shift alone") << QKeyCombination(Qt::ShiftModifier, Qt::Key_Shift) << R::NotSupported;
}

void TestPlatformGui::hotkeyCombinations()
{
    QFETCH(QKeyCombination, combination);
    QFETCH(TGlobalHotkeys::TResult, result);
    TScriptedHotkeys hotkeys;
    QCOMPARE(hotkeys.Register(7, combination), result);
    QCOMPARE(hotkeys.IsRegistered(7), result == TGlobalHotkeys::TResult::Registered);
    // A combination that is not supported must be turned away before the backend is asked, so
    // Grabbed stays empty.
    QCOMPARE(hotkeys.Grabbed.size(), result == TGlobalHotkeys::TResult::Registered ? 1 : 0);
}

void TestPlatformGui::trayToolTip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");

    const QString seventy = QString(70, u'x');
    QTest::newRow("short") << u"Quillory 5.3"_s << u"Quillory 5.3"_s;
    QTest::newRow("63 characters") << seventy.left(63) << seventy.left(63);
    // The limit is 63 UTF-16 units: 63 are kept whole, and of 64 the last one is cut.
    QTest::newRow("64 characters") << seventy.left(64) << seventy.left(63);
    QTest::newRow("70 characters") << seventy << seventy.left(63);
    // The text has 62 + 2 + 1 = 65 units, because the emoji is a surrogate pair. A cut at 63 would
    // keep half of the pair, so that half goes too and 62 remain.
    QTest::newRow("a pair cut in two") << (QString(62, u'a') + u"😀z"_s) << QString(62, u'a');
}

void TestPlatformGui::trayToolTip()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    // The limit has to hold for the null icon as well, so that ToolTip() gives the same answer
    // with either backend.
    std::unique_ptr<TTrayIcon> trays[] = {CreateTrayIcon(), std::make_unique<TNullTrayIcon>()};
    for (const auto &tray : trays) {
        tray->SetToolTip(text);
        QCOMPARE(tray->ToolTip(), kept);
        // Where there is a system icon, it must have received the shortened text and not the one
        // passed in.
        if (auto *icon = tray->findChild<QSystemTrayIcon *>())
            QCOMPARE(icon->toolTip(), kept);
    }
}

void TestPlatformGui::trayClicks_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("doubleClick");

    QTest::newRow("left click") << QSystemTrayIcon::Trigger << int(Qt::LeftButton) << false;
    QTest::newRow("right click") << QSystemTrayIcon::Context << int(Qt::RightButton) << false;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << int(Qt::MiddleButton) << false;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << int(Qt::LeftButton) << true;
    // NoButton marks the row in which no signal at all is expected.
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << int(Qt::NoButton) << false;
}

// What the system tray tells of the icon arrives as a click with its button.
void TestPlatformGui::trayClicks()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, button);
    QFETCH(bool, doubleClick);
    const auto tray = CreateTrayIcon();
    // The system icon is a child object of the tray backend; its absence means that there is
    // nothing to send activations from.
    auto *icon = tray->findChild<QSystemTrayIcon *>();
    if (!icon)
        QSKIP("built without a tray backend");
    QMenu menu;
    tray->SetIcon(QIcon(u":/quillory.png"_s));
    tray->SetMenu(&menu);
    QCOMPARE(icon->contextMenu(), &menu);
    QSignalSpy clicks(tray.get(), &TTrayIcon::clicked);
    QSignalSpy doubleClicks(tray.get(), &TTrayIcon::doubleClicked);
    // Emitted by hand, since no real tray can be clicked in a test.
    Q_EMIT icon->activated(reason);
    QSignalSpy &fired = doubleClick ? doubleClicks : clicks;
    // Counting both signals together shows that a double click is not reported as a plain click as
    // well.
    QCOMPARE(clicks.count() + doubleClicks.count(), button == Qt::NoButton ? 0 : 1);
    // In the "unknown" row the spy is empty, and first() on an empty list is not allowed.
    if (button != Qt::NoButton)
        QCOMPARE(fired.first().first().value<Qt::MouseButton>(), Qt::MouseButton(button));
}

QTEST_MAIN(TestPlatformGui)
#include "tst_PlatformGui.moc"
