/*
 * Drives the options page and the main window as a user would, by setting controls, sending keys
 * and clicking Save, then compares three places: the controls, the settings store read back
 * through a new TOptions or TRegistry, and a fake hotkey backend that records what was registered.
 * Pages are built by NewPage on the shared FOptions, FHotkeys and FMsgHotkey, so init has to put
 * the options and hotkeys back before each run. The later tests build the whole window and check
 * the hotkey actions and the requests that other program instances send, counting what reaches a
 * test translation service.
 */
#include "engine/TranslationController.h"
#include "languages/LanguageData.h"
#include "look/BalloonTip.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/options/OptionsPage.h"
#include "panes/DocumentPane.h"
#include "platform/HotkeyText.h"
#include "platform/gui/GlobalHotkeys.h"
#include "support/WindowControls.h"
#include "window/InstanceRequests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A desktop whose hotkeys the test decides: some combinations are held by
// another program, or there are no hotkeys at all.
class TFakeHotkeys final : public TGlobalHotkeys
{
public:
    bool Available = true;
    QList<QKeyCombination> HeldElsewhere;
    // The combinations DoRegister accepted, by hotkey id. Tests read it to see which keys a save
    // asked for, not just that an id is registered.
    QHash<int, QKeyCombination> Held;
    // The desktop's words for the keys it bound, where it binds them.
    QHash<int, QString> Descriptions;

    bool IsAvailable() const override { return Available; }
    QString TriggerDescription(int id) const override { return Descriptions.value(id); }
    // Descriptions can change without anyone hearing of it. Tests change it first and then call
    // this, as a desktop would report new bindings.
    void Tell() { Q_EMIT triggersChanged(); }

protected:
    // Refuses just the combinations listed in HeldElsewhere. Two ids may hold the same combination
    // here, which capture relies on when it gives both boxes the same key.
    TResult DoRegister(int id, QKeyCombination combination) override
    {
        if (HeldElsewhere.contains(combination))
            return TResult::Taken;
        Held.insert(id, combination);
        return TResult::Registered;
    }
    void DoUnregister(int id) override { Held.remove(id); }
};

const QString RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;

// The autostart command as stored, or an empty string when the key or the value is missing. Tests
// therefore compare with QString() to say that there is no entry.
QString RunValue()
{
    TRegistry reg;
    if (!reg.OpenKey(RunKey, false) || !reg.ValueExists(ProductName))
        return QString();
    return reg.ReadString(ProductName);
}

// A text of the settings key, as the store holds it.
QString StoredText(const QString &name)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(SettingsKeyPath, false) || !reg.ValueExists(name))
        return QString();
    return reg.ReadString(name);
}

} // namespace

// The Options page and the window's answers to hotkeys and to other
// programs, on the offscreen platform.
class TestOptionsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared here. initTestCase runs once before the
    // tests; init and cleanup run around each test, and around each data row of a test that has a
    // _data slot.
    void initTestCase();
    void init();
    void cleanup();
    void capture_data();
    void capture();
    void mouseCannotSelect();
    void noHotkeyInInterfaceLanguage_data();
    void noHotkeyInInterfaceLanguage();
    void saveSaysWhatItStored_data();
    void saveSaysWhatItStored();
    void runEntryRoundTrip();
    void movedProgram();
    void saveOffDeletesAnyEntry();
    void reloadDropsUnsavedChanges();
    void saveRegistersAndNamesTranslateKey();
    void takenHotkeyBalloon();
    void otherHotkeysCaptureSaveRegister_data();
    void otherHotkeysCaptureSaveRegister();
    void noHotkeysOnThisDesktop();
    void desktopBoundKeysShown();
    void minimizeOnCloseActsAtOnce();
    void showHideAction();
    void translateAction();
    void translateTextRequest();
    void optionsRequest();
    void engineSaved_data();
    void engineSaved();
    void engineControlsFollowChoice();
    void unusableAddressSavesNothing();
    void webAddressOutlivesApertium();

private:
    std::unique_ptr<TOptionsPage> NewPage();

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    // Pages get pointers to this object, to FHotkeys and to FMsgHotkey. They stay valid because
    // the pages are locals of the test functions, while these members live as long as the test
    // object.
    TOptions FOptions;
    TFakeHotkeys FHotkeys;
    QString FMsgHotkey = u"This hotkey key maybe occupied by another program"_s;
};

void TestOptionsPage::initTestCase()
{
    SetUpWindowTests();
}

// Gives each run its own starting point, so no test depends on what an earlier one saved or
// registered.
void TestOptionsPage::init()
{
    SetUpWindowTest(FConfig, FService);
    // Assigns a new value to the same object, which drops what the last test left in memory,
    // before the load fills it from the store that was just set up.
    FOptions = TOptions();
    QVERIFY(FOptions.Load(TOptions::TLoadMode::CreateKey));
    // The fake hotkeys outlive a single test. Without this, a test that switched them off or
    // marked a combination as held would change the results of the next one.
    FHotkeys.Available = true;
    FHotkeys.HeldElsewhere.clear();
    // Unregistering goes through the base class, so its record of registered ids and the fake's
    // Held are cleared together.
    FHotkeys.Unregister(HOTKEY_ID_SHOW);
    FHotkeys.Unregister(HOTKEY_ID_TRANS);
    for (int id : {HOTKEY_ID_SEL, HOTKEY_ID_REPLACE, HOTKEY_ID_OCR})
        FHotkeys.Unregister(id);
}

void TestOptionsPage::cleanup()
{
    FService.reset();
    FConfig.reset();
}

// Builds a page that is loaded and shown, ready for input. It has no parent, so it is a window of
// its own, and the caller owns it.
std::unique_ptr<TOptionsPage> TestOptionsPage::NewPage()
{
    auto page = std::make_unique<TOptionsPage>(&FOptions);
    page->SetHotkeys(&FHotkeys, &FMsgHotkey);
    // Has to come before the load: the autostart box is ticked by comparing the stored command
    // with this path, as movedProgram shows.
    page->SetProgramPath(u"/opt/quillory/bin/quillory"_s);
    page->LoadSaveOptions(TOptionsPage::TTransfer::Load);
    page->show();
    return page;
}

void TestOptionsPage::engineSaved_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("address"); // what is stored
    QTest::newRow("web, no fallback")
        << u"web"_s << QString() << QString() << false << TServiceSettings::DefaultAddress;
    QTest::newRow("apertium") << u"apertium"_s << QString() << QString() << true
                              << TServiceSettings::DefaultAddress;
    QTest::newRow("apy at its default")
        << u"apy"_s << QString() << QString() << true << TServiceSettings::DefaultAddress;
    QTest::newRow("libretranslate with a key") << u"libretranslate"_s << u" http://localhost:5000/ "_s
                                               << u"s3cret key"_s << true << u"http://localhost:5000"_s;
}

// Save stores the engine with the other options; the page shows it again.
void TestOptionsPage::engineSaved()
{
    QFETCH(QString, engine);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(bool, fallback);
    QFETCH(QString, address);
    auto page = NewPage();
    QSignalSpy changed(page.get(), &TOptionsPage::engineChanged);
    auto *choice = Ctl<QComboBox>(*page, "cmbEngine");
    // The entry is found by its data, the engine name, so the test depends neither on the order of
    // the list nor on its shown text.
    choice->setCurrentIndex(choice->findData(engine));
    Ctl<QLineEdit>(*page, "edtAddress")->setText(typed);
    Ctl<QLineEdit>(*page, "edtApiKey")->setText(key);
    Ctl<QCheckBox>(*page, "chkFallback")->setChecked(fallback);
    page->btnSaveClick();
    // One signal per save, however many of the engine settings changed. In the first row the
    // engine stays "web" and just the fallback is switched off, and that has to count as a change
    // too.
    QCOMPARE(changed.count(), 1);

    // A new object loaded from the store proves that the values were written, not merely kept in
    // FOptions.
    TOptions stored;
    QVERIFY(stored.Load());
    QCOMPARE(EngineName(stored.service.Engine), engine);
    QCOMPARE(stored.service.Address, address);
    QCOMPARE(stored.service.ApiKey, key);
    QCOMPARE(stored.service.OfflineFallback, fallback);
    // The page also updates the options object it was given, so the rest of the program sees the
    // new engine without loading again.
    QCOMPARE(FOptions.service.Engine, stored.service.Engine);

    // A save with nothing changed leaves the engine alone.
    page->btnSaveClick();
    QCOMPARE(changed.count(), 1);

    auto again = NewPage();
    QCOMPARE(Ctl<QComboBox>(*again, "cmbEngine")->currentData().toString(), engine);
    // The default address is shown as an empty box, so that the placeholder can be seen. Any other
    // address is shown as it was stored.
    QCOMPARE(Ctl<QLineEdit>(*again, "edtAddress")->text(),
        address == TServiceSettings::DefaultAddress ? QString() : address);
    QCOMPARE(Ctl<QLineEdit>(*again, "edtApiKey")->text(), key);
    QCOMPARE(Ctl<QCheckBox>(*again, "chkFallback")->isChecked(), fallback);
}

// The address is for the servers, the key for LibreTranslate, the fallback
// for the web service; the key never shows.
void TestOptionsPage::engineControlsFollowChoice()
{
    auto page = NewPage();
    auto *choice = Ctl<QComboBox>(*page, "cmbEngine");
    auto *address = Ctl<QLineEdit>(*page, "edtAddress");
    auto *key = Ctl<QLineEdit>(*page, "edtApiKey");
    auto *fallback = Ctl<QCheckBox>(*page, "chkFallback");
    QCOMPARE(choice->count(), 4);
    QCOMPARE(choice->currentData().toString(), u"web"_s);
    QVERIFY(fallback->isChecked());
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QCOMPARE(key->placeholderText(), u"API key"_s);
    // One row per engine: which of the three controls can be used, and what the empty address box
    // suggests. Engines that take no address show the general words, the two servers their own
    // local address.
    const struct
    {
        const char16_t *engine;
        bool address, key, fallback;
        const char16_t *placeholder;
    } rows[] = {{u"web", false, false, true, u"Server address"},
        {u"apertium", false, false, false, u"Server address"},
        {u"apy", true, false, false, u"http://127.0.0.1:2737"},
        {u"libretranslate", true, true, false, u"http://127.0.0.1:5000"}};
    // The engine is switched on one and the same page, so each step also checks that the controls
    // let go of the state the previous engine gave them.
    for (const auto &row : rows) {
        choice->setCurrentIndex(choice->findData(QString::fromUtf16(row.engine)));
        QCOMPARE(address->isEnabled(), row.address);
        QCOMPARE(key->isEnabled(), row.key);
        QCOMPARE(fallback->isEnabled(), row.fallback);
        QCOMPARE(address->placeholderText(), QString::fromUtf16(row.placeholder));
    }
}

// A web service address in the store is no server's: choosing Apertium and
// then the web service again keeps it.
void TestOptionsPage::webAddressOutlivesApertium()
{
    const QString own = u"http://127.0.0.1:9"_s;
    // Written through SaveEngine before the page exists, so the page meets it as a stored setting
    // and not as something typed.
    FOptions.service.Address = own;
    QVERIFY(FOptions.SaveEngine());
    auto page = NewPage();
    auto *choice = Ctl<QComboBox>(*page, "cmbEngine");
    // With the web engine the box stays empty although an address of its own is stored. The saves
    // below must therefore not take the empty box as a wish for the default address.
    QCOMPARE(Ctl<QLineEdit>(*page, "edtAddress")->text(), QString());
    // The first pass leaves the web service and the second comes back to it. The address has to
    // survive both saves, so it is checked after each.
    for (const QString &engine : {u"apertium"_s, u"web"_s}) {
        choice->setCurrentIndex(choice->findData(engine));
        page->btnSaveClick();
        TOptions stored;
        QVERIFY(stored.Load());
        QCOMPARE(EngineName(stored.service.Engine), engine);
        QCOMPARE(stored.service.Address, own);
    }
}

// An address that cannot be used is said at its box, and the stored engine
// stays as it was.
void TestOptionsPage::unusableAddressSavesNothing()
{
    auto page = NewPage();
    QSignalSpy changed(page.get(), &TOptionsPage::engineChanged);
    auto *choice = Ctl<QComboBox>(*page, "cmbEngine");
    choice->setCurrentIndex(choice->findData(u"apy"_s));
    Ctl<QLineEdit>(*page, "edtAddress")->setText(u"ftp://example.org/path"_s);
    page->btnSaveClick();
    QVERIFY(page->Tip());
    QCOMPARE(changed.count(), 0);
    TOptions stored;
    QVERIFY(stored.Load());
    // Both copies are checked, because a refused save must leave the store and the options in
    // memory in agreement.
    QCOMPARE(stored.service.Engine, TEngineKind::Web);
    QCOMPARE(FOptions.service.Engine, TEngineKind::Web);
}

// Each row gives a key press, the text it leaves in the box, and the numbers ParseHotkeyText has
// to read from that text. The modifier number is a sum: the rows give 2 for Ctrl and 4 for Shift,
// so Ctrl + Shift is 6, and Ctrl + Alt is 3, which leaves 1 for Alt.
void TestOptionsPage::capture_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("virtualKey");
    QTest::addColumn<uint>("hotkeyModifiers");
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("Ctrl+Alt+T") << int(Qt::Key_T) << Qt::KeyboardModifiers(ctrlAlt) << u"Ctrl + Alt + T"_s
                                << 84u << 3u;
    // A letter without modifiers would make a poor global hotkey, as it is needed for typing. The
    // box puts Ctrl + Alt in front, so the result equals that of the row above.
    QTest::newRow("T alone") << int(Qt::Key_T) << Qt::KeyboardModifiers() << u"Ctrl + Alt + T"_s << 84u << 3u;
    // A function key may stand alone, so nothing is put in front and the modifier number is 0.
    QTest::newRow("F5 alone") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << u"F5"_s << 116u << 0u;
    QTest::newRow("Shift+F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                              << u"Shift + F5"_s << 116u << 4u;
    QTest::newRow("Ctrl+Shift+Page Up")
        << int(Qt::Key_PageUp) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
        << u"Ctrl + Shift + Page Up"_s << 33u << 6u;
    QTest::newRow("Num Lock alone") << int(Qt::Key_NumLock) << Qt::KeyboardModifiers()
                                    << u"Ctrl + Alt + Num Lock"_s << 144u << 3u;
    // A modifier without a key leaves an unfinished text. It parses to modifiers 2 but key 0, and
    // key 0 means that nothing is registered.
    QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << Qt::KeyboardModifiers() << u"Ctrl + "_s << 0u
                                << 2u;
    // Space, Backspace, Delete and Escape clear the box instead of becoming hotkeys. A digit on
    // the keypad is not accepted either and leaves the same "None".
    QTest::newRow("space bar") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << u"None"_s << 0u << 0u;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers() << u"None"_s << 0u << 0u;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << u"None"_s << 0u << 0u;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << u"None"_s << 0u << 0u;
    QTest::newRow("keypad digit") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier) << u"None"_s
                                  << 0u << 0u;
}

// Keys pressed in a hotkey box, what it shows, and what Save registers.
void TestOptionsPage::capture()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(uint, virtualKey);
    QFETCH(uint, hotkeyModifiers);
    auto page = NewPage();
    for (const char *name : {"edtHotkeyShow", "edtHotkeyTrans"}) {
        auto *edit = Ctl<QLineEdit>(*page, name);
        // Starts from a combination that no row expects, so a key press the box ignored would show
        // up as a wrong text.
        edit->setText(u"Ctrl + Alt + Q"_s);
        edit->setFocus();
        QTest::keyPress(edit, Qt::Key(key), modifiers);
        QCOMPARE(edit->text(), text);
        // The caret has to stand behind the text with nothing selected, so the box reads as a
        // display of the keys and not as text to edit.
        QCOMPARE(edit->cursorPosition(), int(text.size()));
        QVERIFY(!edit->hasSelectedText());
        // Letting go of the keys must not change the result. This matters for "Ctrl + ", which has
        // no key yet and still has to stay.
        QTest::keyRelease(edit, Qt::Key(key), modifiers);
        QCOMPARE(edit->text(), text);
    }
    page->btnSaveClick();
    const THotkey parsed = ParseHotkeyText(text);
    QCOMPARE(parsed.VirtualKey, virtualKey);
    QCOMPARE(parsed.Modifiers, hotkeyModifiers);
    // The key number decides, not the modifiers: "Ctrl + " has modifiers 2 and key 0, and neither
    // id may be registered for it.
    QCOMPARE(FHotkeys.IsRegistered(HOTKEY_ID_SHOW), virtualKey != 0);
    QCOMPARE(FHotkeys.IsRegistered(HOTKEY_ID_TRANS), virtualKey != 0);
    if (virtualKey != 0)
        QCOMPARE(FHotkeys.Held.value(HOTKEY_ID_SHOW), HotkeyCombination(parsed));
    // The texts are stored as shown.
    TOptions stored;
    // This holds for texts that register nothing as well: "Ctrl + " comes back from the store
    // unfinished, just as the box showed it.
    QVERIFY(stored.Load());
    QCOMPARE(stored.hotkeyShow, text);
    QCOMPARE(stored.hotkeyTrans, text);
}

// Tries the ways to select text in a hotkey box: a double click, a drag and selectAll. None may
// leave a selection, and the caret has to return to the end.
void TestOptionsPage::mouseCannotSelect()
{
    auto page = NewPage();
    auto *edit = Ctl<QLineEdit>(*page, "edtHotkeyShow");
    edit->setText(u"Ctrl + Alt + T"_s);
    // Puts the caret at the wrong end first, so that the check below proves something moved it
    // back.
    edit->setCursorPosition(0);
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(2, 5));
    QTest::mouseMove(edit, QPoint(60, 5));
    QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(60, 5));
    QVERIFY(!edit->hasSelectedText());
    QCOMPARE(edit->cursorPosition(), int(edit->text().size()));
    edit->selectAll();
    QVERIFY(!edit->hasSelectedText());
    QCOMPARE(edit->text(), u"Ctrl + Alt + T"_s);
}

// Each row names a language by its id, with its word for "no hotkey" and its message after a save.
// The stored word is not a column, because it is the same for all of them.
void TestOptionsPage::noHotkeyInInterfaceLanguage_data()
{
    QTest::addColumn<QString>("langId");
    QTest::addColumn<QString>("none");
    QTest::addColumn<QString>("saved");
    QTest::newRow("English") << u"0409"_s << u"None"_s << u"Options saved."_s;
    QTest::newRow("German") << u"0407"_s << u"Keine"_s << u"Optionen gespeichert."_s;
    QTest::newRow("French") << u"040C"_s << u"Aucun"_s << u"Options enregistrées."_s;
    QTest::newRow("Spanish") << u"0C0A"_s << u"Ninguno"_s << u"Opciones guardadas."_s;
    QTest::newRow("Italian") << u"0410"_s << u"Nessuna"_s << u"Opzioni salvate."_s;
    QTest::newRow("Portuguese") << u"0416"_s << u"Nenhum"_s << u"Opções guardadas."_s;
    QTest::newRow("Russian") << u"0419"_s << u"Нет"_s << u"Настройки сохранены."_s;
    QTest::newRow("Japanese") << u"0411"_s << u"なし"_s << u"オプションを保存しました。"_s;
    QTest::newRow("Chinese (Simplified)") << u"0804"_s << u"无"_s << u"选项已保存。"_s;
    QTest::newRow("Chinese (Traditional)") << u"0404"_s << u"無"_s << u"選項已儲存。"_s;
}

// The hotkey boxes say "no hotkey" in the interface language, and the store
// keeps "None" whichever language the boxes spoke.
void TestOptionsPage::noHotkeyInInterfaceLanguage()
{
    QFETCH(QString, langId);
    QFETCH(QString, none);
    QFETCH(QString, saved);
    const auto lines = LoadLanguageData(langId);
    QVERIFY(lines);
    auto page = NewPage();
    auto *show = Ctl<QLineEdit>(*page, "edtHotkeyShow");
    auto *trans = Ctl<QLineEdit>(*page, "edtHotkeyTrans");
    QCOMPARE(show->text(), u"None"_s);
    // The page is already loaded here, so this has to replace a "None" that is on show, not just
    // the word used for later loads.
    page->retranslate(TLanguageSection(*lines));
    QCOMPARE(show->text(), none);
    QCOMPARE(trans->text(), none);
    // The store holds the English "None". Loading it again has to show the translated word and not
    // bring the English one back.
    page->LoadSaveOptions(TOptionsPage::TTransfer::Load);
    QCOMPARE(show->text(), none);

    trans->setText(u"Ctrl + Alt + Q"_s);
    trans->setFocus();
    // Clearing by key is the other way to reach the word, and it has to give the translation as
    // well.
    QTest::keyClick(trans, Qt::Key_Space);
    QCOMPARE(trans->text(), none);
    page->btnSaveClick();
    QVERIFY(!FHotkeys.IsRegistered(HOTKEY_ID_SHOW));
    QVERIFY(!FHotkeys.IsRegistered(HOTKEY_ID_TRANS));
    QVERIFY(page->Tip());
    QCOMPARE(page->Tip()->Text(), saved);
    TOptions stored;
    QVERIFY(stored.Load());
    // If the translated word were stored, a later start in another language would meet a text it
    // does not know as "no hotkey".
    QCOMPARE(stored.hotkeyShow, u"None"_s);
    QCOMPARE(stored.hotkeyTrans, u"None"_s);
}

void TestOptionsPage::saveSaysWhatItStored_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("said");
    QTest::newRow("stored") << true << u"Options saved."_s;
    // Just the start of the message is given, because the reason for the failure follows the
    // colon. The test compares with startsWith for that.
    QTest::newRow("read-only store") << false << u"The options could not be saved: "_s;
}

// Save says at its button whether the options were stored.
void TestOptionsPage::saveSaysWhatItStored()
{
    QFETCH(bool, writable);
    QFETCH(QString, said);
    auto page = NewPage();
    // The box is ticked on a new page, so this makes a difference that the store shows afterwards.
    Ctl<QCheckBox>(*page, "chkTextMode")->setChecked(false);
    // Root writes whatever the mode says: the store goes by the mode bits.
    const QString store = FConfig->filePath(u"Quillory/user.reg"_s);
    QVERIFY(QFile::exists(store));
    if (!writable)
        QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner));
    page->btnSaveClick();
    QVERIFY(page->Tip());
    QVERIFY2(page->Tip()->Text().startsWith(said), qPrintable(page->Tip()->Text()));
    QVERIFY(page->Tip()->Window()->isVisible());
    TOptions stored;
    QVERIFY(stored.Load());
    // The new value false arrives when the store could be written. When it could not, the old
    // value true has to be there still: writable gives false, read-only gives true.
    QCOMPARE(stored.htmlToText, !writable);
}

void TestOptionsPage::runEntryRoundTrip()
{
    auto page = NewPage();
    auto *box = Ctl<QCheckBox>(*page, "chkAutoRun");
    QVERIFY(box->isEnabled());
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    page->btnSaveClick();
    // The path is in quotes, so that one with blanks stays a single argument, and "Start" follows
    // as an argument of its own.
    QCOMPARE(RunValue(), u"\"/opt/quillory/bin/quillory\" Start"_s);
    // Kept as the desktop's autostart entry, which starts the same argv.
    QVERIFY(QFile::exists(FConfig->filePath(u"autostart/Quillory.desktop"_s)));

    // A second page has to find the tick from the stored entry alone. Saving it without the tick
    // removes both the value and the desktop file.
    auto again = NewPage();
    QVERIFY(Ctl<QCheckBox>(*again, "chkAutoRun")->isChecked());
    Ctl<QCheckBox>(*again, "chkAutoRun")->setChecked(false);
    again->btnSaveClick();
    QCOMPARE(RunValue(), QString());
    QVERIFY(!QFile::exists(FConfig->filePath(u"autostart/Quillory.desktop"_s)));
}

// The entry no longer matches once the program has moved; letters compare
// without case.
void TestOptionsPage::movedProgram()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(RunKey, true));
        reg.WriteString(ProductName, u"\"/OPT/quillory/bin/QUILLORY\" Start"_s);
    }
    auto page = NewPage();
    QVERIFY(Ctl<QCheckBox>(*page, "chkAutoRun")->isChecked());
    // Nothing in the store changes here, just the path to compare with, so the tick has to go at
    // the next load.
    page->SetProgramPath(u"/home/me/Apps/quillory"_s);
    page->LoadSaveOptions(TOptionsPage::TTransfer::Load);
    QVERIFY(!Ctl<QCheckBox>(*page, "chkAutoRun")->isChecked());
}

// An entry for another copy of the program leaves the box without a tick. Saving in that state
// deletes the entry even though it names a different path.
void TestOptionsPage::saveOffDeletesAnyEntry()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(RunKey, true));
        reg.WriteString(ProductName, u"\"/other/copy/quillory\" Start"_s);
    }
    auto page = NewPage();
    QVERIFY(!Ctl<QCheckBox>(*page, "chkAutoRun")->isChecked());
    page->btnSaveClick();
    QCOMPARE(RunValue(), QString());
}

// Changes two options and the autostart box without saving, then loads again. The controls return
// to the stored values, and neither the autostart entry nor a hotkey may have come into being on
// the way.
void TestOptionsPage::reloadDropsUnsavedChanges()
{
    auto page = NewPage();
    Ctl<QLineEdit>(*page, "edtHotkeyShow")->setText(u"Ctrl + Alt + S"_s);
    Ctl<QCheckBox>(*page, "chkTextMode")->setChecked(false);
    Ctl<QCheckBox>(*page, "chkAutoRun")->setChecked(true);
    page->LoadSaveOptions(TOptionsPage::TTransfer::Load);
    QCOMPARE(Ctl<QLineEdit>(*page, "edtHotkeyShow")->text(), u"None"_s);
    QVERIFY(Ctl<QCheckBox>(*page, "chkTextMode")->isChecked());
    QVERIFY(!Ctl<QCheckBox>(*page, "chkAutoRun")->isChecked());
    QCOMPARE(RunValue(), QString());
    // The reload registers nothing.
    QVERIFY(!FHotkeys.IsRegistered(HOTKEY_ID_SHOW));
}

void TestOptionsPage::saveRegistersAndNamesTranslateKey()
{
    auto page = NewPage();
    // The signal carries the text of the translate hotkey, not that of the show hotkey, so other
    // parts of the window can name the key.
    QSignalSpy hint(page.get(), &TOptionsPage::translateHotkeyChanged);
    Ctl<QLineEdit>(*page, "edtHotkeyShow")->setText(u"Ctrl + Shift + F9"_s);
    Ctl<QLineEdit>(*page, "edtHotkeyTrans")->setText(u"Ctrl + Alt + F13"_s);
    page->btnSaveClick();
    QCOMPARE(FHotkeys.Held.value(HOTKEY_ID_SHOW),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F9));
    QCOMPARE(FHotkeys.Held.value(HOTKEY_ID_TRANS),
        QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_F13));
    QCOMPARE(hint.count(), 1);
    QCOMPARE(hint.first().first().toString(), u"Ctrl + Alt + F13"_s);
    QVERIFY(page->Tip());
    QCOMPARE(page->Tip()->Text(), u"Options saved."_s);

    // Cleared and saved: nothing stays registered.
    Ctl<QLineEdit>(*page, "edtHotkeyShow")->setText(u"None"_s);
    // Two different ways of having no hotkey: the word for none, and a modifier whose key is
    // missing.
    Ctl<QLineEdit>(*page, "edtHotkeyTrans")->setText(u"Ctrl + "_s);
    page->btnSaveClick();
    QVERIFY(!FHotkeys.IsRegistered(HOTKEY_ID_SHOW));
    QVERIFY(!FHotkeys.IsRegistered(HOTKEY_ID_TRANS));
    // Still the one signal from the first save: a translate text without a key does not send
    // another.
    QCOMPARE(hint.count(), 1);
}

// A combination that another program holds: the box gets the focus and a
// balloon says so; the text is stored all the same.
void TestOptionsPage::takenHotkeyBalloon()
{
    // Has to be in place before the save, since that is when the page tries to register and gets
    // Taken as the answer.
    FHotkeys.HeldElsewhere = {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T)};
    FMsgHotkey = u"Taken!"_s;
    auto page = NewPage();
    // The page moves the focus to the box that was refused, and a widget gets the keyboard focus
    // just in an active window.
    page->window()->activateWindow();
    auto *edit = Ctl<QLineEdit>(*page, "edtHotkeyTrans");
    edit->setText(u"Ctrl + Alt + T"_s);
    QSignalSpy hint(page.get(), &TOptionsPage::translateHotkeyChanged);
    page->btnSaveClick();
    QVERIFY(page->Tip());
    QCOMPARE(page->Tip()->Text(), u"Taken!"_s);
    QVERIFY(page->Tip()->Window()->isVisible());
    page->Tip()->Window()->close();
    QVERIFY(!FHotkeys.IsRegistered(HOTKEY_ID_TRANS));
    // The signal comes although the registration failed. It follows the text of the hotkey, not
    // whether the desktop granted it.
    QCOMPARE(hint.count(), 1);
    TOptions stored;
    QVERIFY(stored.Load());
    QCOMPARE(stored.hotkeyTrans, u"Ctrl + Alt + T"_s);
    // init does not reset this text, so it is put back here for the tests that follow.
    FMsgHotkey = u"This hotkey key maybe occupied by another program"_s;
}

// Three more boxes that have to behave alike. Each row ties a box to its name in the store and to
// the id it registers.
void TestOptionsPage::otherHotkeysCaptureSaveRegister_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("stored"); // its name in the store
    QTest::addColumn<int>("id");
    QTest::newRow("selection") << u"edtHotkeySel"_s << u"HotkeySel"_s << HOTKEY_ID_SEL;
    QTest::newRow("replace") << u"edtHotkeyReplace"_s << u"HotkeyReplace"_s << HOTKEY_ID_REPLACE;
    QTest::newRow("screen area") << u"edtHotkeyOcr"_s << u"HotkeyOcr"_s << HOTKEY_ID_OCR;
}

// The selection, replace and screen area hotkeys: each box takes a key as the
// first two do, a save stores its text and registers it, a taken one gets the
// balloon, and a cleared one leaves nothing registered.
void TestOptionsPage::otherHotkeysCaptureSaveRegister()
{
    QFETCH(QString, box);
    QFETCH(QString, stored);
    QFETCH(int, id);
    auto page = NewPage();
    page->window()->activateWindow();
    auto *edit = Ctl<QLineEdit>(*page, qPrintable(box));
    QVERIFY(edit->isVisible());
    edit->setFocus();
    QTest::keyPress(edit, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit->text(), u"Ctrl + Shift + F8"_s);
    QTest::keyRelease(edit, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    page->btnSaveClick();
    QCOMPARE(FHotkeys.Held.value(id), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F8));
    QCOMPARE(StoredText(stored), u"Ctrl + Shift + F8"_s);
    QCOMPARE(page->Tip()->Text(), u"Options saved."_s);

    // From here on Ctrl + Alt + T is refused, while Ctrl + Shift + F8 from the first save is still
    // registered.
    FHotkeys.HeldElsewhere = {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T)};
    QTest::keyPress(edit, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    page->btnSaveClick();
    QVERIFY(page->Tip());
    QCOMPARE(page->Tip()->Text(), FMsgHotkey);
    page->Tip()->Window()->close();
    // The refused key must not leave the earlier one active: Ctrl + Shift + F8 has to be given up,
    // or the box would show one hotkey while another one worked.
    QVERIFY(!FHotkeys.IsRegistered(id));
    QCOMPARE(StoredText(stored), u"Ctrl + Alt + T"_s);
    FHotkeys.HeldElsewhere.clear();

    // Clears the box by key, so the last save goes from a stored but refused hotkey to none at
    // all.
    QTest::keyPress(edit, Qt::Key_Space);
    QCOMPARE(edit->text(), u"None"_s);
    page->btnSaveClick();
    QVERIFY(!FHotkeys.IsRegistered(id));
    QCOMPARE(StoredText(stored), u"None"_s);
}

void TestOptionsPage::noHotkeysOnThisDesktop()
{
    FHotkeys.Available = false;
    auto page = NewPage();
    auto *notice = Ctl<QLabel>(*page, "lblHotkeyNotice");
    QVERIFY(notice->isVisible());
    // Without global hotkeys the user can still bind a command in the desktop's own settings, so
    // the notice has to name that command.
    QVERIFY(notice->text().contains(u"quillory-cli --translate"_s));
    // It takes the rows of the hotkeys that need the program's own grab,
    // whole, and clear of the rest of the page.
    for (const char *name :
        {"lblSel", "edtHotkeySel", "lblReplace", "edtHotkeyReplace", "lblOcr", "edtHotkeyOcr"})
        QVERIFY2(!Ctl<QWidget>(*page, name)->isVisible(), name);
    // The layout may settle after the page is shown, so this waits until the label is as high as
    // its wrapped text needs at its width.
    QTRY_VERIFY(notice->height() >= notice->heightForWidth(notice->width()));
    for (const char *name : {"edtHotkeyTrans", "btnSave", "lblIEBtn"})
        QVERIFY2(!notice->geometry().intersects(Ctl<QWidget>(*page, name)->geometry()), name);
    QCOMPARE(notice->x(), Ctl<QWidget>(*page, "lblTrans")->x());
    Ctl<QLineEdit>(*page, "edtHotkeyShow")->setText(u"Ctrl + Alt + T"_s);
    page->btnSaveClick();
    QVERIFY(page->Tip());
    // Having no hotkeys is not a failure of the save. The text is kept, and the message is the
    // usual one.
    QCOMPARE(page->Tip()->Text(), u"Options saved."_s);

    // A page made once hotkeys are available again has to leave the notice hidden.
    FHotkeys.Available = true;
    auto other = NewPage();
    QVERIFY(!Ctl<QLabel>(*other, "lblHotkeyNotice")->isVisible());
}

// A desktop that binds the keys itself says which: the page shows its
// words, and follows when the user binds others there.
void TestOptionsPage::desktopBoundKeysShown()
{
    auto page = NewPage();
    auto *desktop = Ctl<QLabel>(*page, "lblHotkeyDesktop");
    QVERIFY(!desktop->isVisible());
    FHotkeys.Descriptions = {{HOTKEY_ID_SHOW, u"Meta+S"_s}, {HOTKEY_ID_TRANS, u"Ctrl+Alt+T"_s}};
    // The page asks for the descriptions again when it gets this signal, so the label has to be
    // visible at once, without a reload.
    FHotkeys.Tell();
    QVERIFY(desktop->isVisible());
    QVERIFY2(desktop->text().contains(u"Meta+S"_s) && desktop->text().contains(u"Ctrl+Alt+T"_s),
        qPrintable(desktop->text()));
    // Whole, below the Save button and clear of the hotkey boxes.
    QTRY_VERIFY(desktop->height() >= desktop->heightForWidth(desktop->width()));
    for (const char *name : {"btnSave", "edtHotkeySel", "edtHotkeyReplace", "edtHotkeyOcr", "lblIEBtn"})
        QVERIFY2(!desktop->geometry().intersects(Ctl<QWidget>(*page, name)->geometry()), name);
    // With no words from the desktop there is nothing to show, and the label has to hide instead
    // of staying with the old keys.
    FHotkeys.Descriptions.clear();
    FHotkeys.Tell();
    QVERIFY(!desktop->isVisible());

    // An X11 program in a Wayland session says where its hotkeys work, in
    // the same place, whole.
    if (QGuiApplication::platformName() != u"xcb"_s)
        return;
    // The variable is set just while the signal is handled, since the page looks at the session at
    // that moment. It is removed before the checks, so that a failing one cannot leave it set for
    // later tests.
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    FHotkeys.Tell();
    qunsetenv("WAYLAND_DISPLAY");
    QVERIFY(desktop->isVisible());
    QVERIFY2(desktop->text().contains(u"Wayland"_s), qPrintable(desktop->text()));
    QWidget *last = Ctl<QWidget>(*page, "chkFallback");
    // The longer text must not push the controls out of view: the fallback box still has to end
    // inside the page.
    QVERIFY(last->geometry().bottom() < page->height());
    QTRY_VERIFY2(desktop->height() >= desktop->heightForWidth(desktop->width()),
        qPrintable(u"%1 < %2"_s.arg(desktop->height()).arg(desktop->heightForWidth(desktop->width()))));
    for (const char *name : {"btnSave", "edtHotkeySel", "edtHotkeyReplace", "edtHotkeyOcr", "lblIEBtn"})
        QVERIFY2(!desktop->geometry().intersects(Ctl<QWidget>(*page, name)->geometry()), name);
}

void TestOptionsPage::minimizeOnCloseActsAtOnce()
{
    auto w = std::make_unique<TFmTrans>();
    w->show();
    ShowPage(w, "btnOption");
    // No save follows. The option has to work from the click on: close() is refused and the window
    // hides instead.
    Ctl<QCheckBox>(w, "chkMin")->click();
    QVERIFY(!w->close());
    QVERIFY(!w->isVisible());
    // Not saved: showing the page again drops it.
    w->ShowForward();
    ShowPage(w, "btnOption");
    QVERIFY(!Ctl<QCheckBox>(w, "chkMin")->isChecked());
}

void TestOptionsPage::showHideAction()
{
    // The argument makes the window start hidden, so the first press of the hotkey has to show it.
    auto w = std::make_unique<TFmTrans>(true);
    QVERIFY(!w->isVisible());
    w->HotkeyShowHide();
    QVERIFY(w->isVisible());
    w->HotkeyShowHide();
    QVERIFY(!w->isVisible());
    // Minimised, it comes back instead of hiding.
    w->showMinimized();
    w->HotkeyShowHide();
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
}

void TestOptionsPage::translateAction()
{
    auto w = std::make_unique<TFmTrans>();
    w->show();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"hello"_s);
    // On the Options page the key does nothing.
    ShowPage(w, "btnOption");
    w->HotkeyTranslate();
    // Gives a request sent by mistake the time to arrive. Without the wait, a count of 0 would
    // prove little.
    QTest::qWait(100);
    QCOMPARE(FService->RequestTexts().size(), 0);
    ShowPage(w, "btnText");
    // The slow answer keeps the first translation running, so the second press is sure to fall
    // into that time.
    FService->SetDelayMs(500);
    w->HotkeyTranslate();
    // While it runs, a second press does nothing.
    w->HotkeyTranslate();
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QTRY_VERIFY(!Page(w)->Busy());
    // A second request could also start late, after the first has ended, so the count is checked
    // once more after a short wait.
    QTest::qWait(100);
    QCOMPARE(FService->RequestTexts().size(), 1);
}

// A request with text has to do everything on its own: show a hidden window, leave the Options
// page for the text page, fill the source box and start the translation.
void TestOptionsPage::translateTextRequest()
{
    auto w = std::make_unique<TFmTrans>(true);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    ShowPage(w, "btnOption");
    DispatchInstanceRequest(
        *w, QJsonObject {{u"action"_s, u"translate-text"_s}, {u"text"_s, u"from the browser"_s}});
    QVERIFY(w->isVisible());
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnText")->StatusDown());
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    // Trimmed because blanks or line ends around the text sent to the service do not matter here.
    // The source box below has to hold the exact text.
    QCOMPARE(FService->RequestTexts().first().trimmed(), u"from the browser"_s);
    QTRY_VERIFY(!Page(w)->Busy());
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"from the browser"_s);
}

// Sends three requests to one window: "options" shows it on that page, "show-hide" then hides it
// because it is visible, and "show" brings it back.
void TestOptionsPage::optionsRequest()
{
    auto w = std::make_unique<TFmTrans>(true);
    DispatchInstanceRequest(*w, QJsonObject {{u"action"_s, u"options"_s}});
    QVERIFY(w->isVisible());
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnOption")->StatusDown());
    QVERIFY(Ctl<QWidget>(w, "qupnlOption")->isVisible());
    DispatchInstanceRequest(*w, QJsonObject {{u"action"_s, u"show-hide"_s}});
    QVERIFY(!w->isVisible());
    DispatchInstanceRequest(*w, QJsonObject {{u"action"_s, u"show"_s}});
    QVERIFY(w->isVisible());
}

// Creates the application object and runs the test slots. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestOptionsPage)
#include "tst_OptionsPage.moc"
