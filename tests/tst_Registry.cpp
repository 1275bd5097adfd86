/*
 * Checks the registry-like store that keeps settings in text files, and the typed settings read
 * through it. Each test gets an empty temporary folder through XDG_CONFIG_HOME, writes with a
 * TRegistry object, then looks at the result through the same object, a second one, or the raw
 * bytes of the file. The damage, interruption and locking tests act on the file directly or
 * through static hooks of the store, which is why cleanup resets the hook. The last tests follow
 * the Run key, whose values become autostart entries instead of lines in the file.
 */
#include "backend/ServiceSettings.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "platform/NullAutostart.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

using namespace Qt::StringLiterals;

// The registry store and the settings table, on a throw-away config folder.
class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void typesRoundTrip();
    void fileFormat();
    void namesWithoutCase();
    void errors_data();
    void errors();
    void openKey();
    void deleteAndEnumerate();
    void rootsAndPermissions();
    void damagedFile();
    void interruptedWriteKeepsOldFile();
    void concurrentWriters();
    void lockedStoreNotWaitedFor();

    void settingsDefaults();
    void wrongTypeReadsAsDefault();
    void serviceSettings();

    void runKeyIsAutostart();
    void runKeyWithoutAutostart();

private:
    // Built from FDir, so it may be called only between init and cleanup.
    QString UserFile() const { return FDir->path() + u"/Quillory/user.reg"_s; }
    QByteArray UserFileText() const;

    std::unique_ptr<QTemporaryDir> FDir;
};

// Reads the file anew on each call. A file that is absent or cannot be opened gives empty bytes,
// so a check that some text is not there also passes when there is no file.
QByteArray TestRegistry::UserFileText() const
{
    QFile file(UserFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestRegistry::init()
{
    // Runs before each test function, so no test sees another's values. The variable has to be set
    // before a test makes its first TRegistry.
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->path()));
}

void TestRegistry::cleanup()
{
    // The hook is static and would outlast a test that failed before removing it, making writes in
    // the following tests throw.
    TRegistry::SetBeforeReplaceHook({});
    FDir.reset();
}

void TestRegistry::typesRoundTrip()
{
    {
        // The inner block ends the writing object, so the values below are read by a new one and
        // must have come through the store.
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteInteger(u"Max"_s, 2147483647);
        // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
        // cannot be given as one negated literal.
        reg.WriteInteger(u"Min"_s, -2147483647 - 1);
        reg.WriteBool(u"Yes"_s, true);
        reg.WriteBool(u"No"_s, false);
        reg.WriteString(u"Text"_s, u"a \"quoted\" \\ path, Grüße 世界 😀"_s);
        reg.WriteString(u"Lines"_s, u"one\r\ntwo\ttab"_s);
        reg.WriteString(u"Empty"_s, QString());
        // The empty name stands for the key's default value, which the file writes as @.
        reg.WriteString(QString(), u"the default"_s);
        reg.WriteExpandString(u"Expand"_s, u"%HOME%/x"_s);
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        reg.WriteBinaryData(u"Bin"_s, QByteArray("\x00\x01\xff", 3));
        reg.WriteBinaryData(u"NoBytes"_s, QByteArray());
    }
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QCOMPARE(reg.ReadInteger(u"Max"_s), 2147483647);
    QCOMPARE(reg.ReadInteger(u"Min"_s), -2147483647 - 1);
    QCOMPARE(reg.ReadBool(u"Yes"_s), true);
    QCOMPARE(reg.ReadBool(u"No"_s), false);
    QCOMPARE(reg.ReadString(u"Text"_s), u"a \"quoted\" \\ path, Grüße 世界 😀"_s);
    QCOMPARE(reg.ReadString(u"Lines"_s), u"one\r\ntwo\ttab"_s);
    // Reading gives an empty string both for a stored empty text and for an absent name, as the
    // last check shows; only ValueExists tells them apart.
    QVERIFY(reg.ValueExists(u"Empty"_s));
    QCOMPARE(reg.ReadString(u"Empty"_s), QString());
    QCOMPARE(reg.ReadString(QString()), u"the default"_s);
    // The percent sign text comes back unexpanded; the data type is what marks it as expandable.
    QCOMPARE(reg.ReadString(u"Expand"_s), u"%HOME%/x"_s);
    QCOMPARE(reg.GetDataType(u"Expand"_s), REG_EXPAND_SZ);
    QCOMPARE(reg.ReadBinaryData(u"Bin"_s), QByteArray("\x00\x01\xff", 3));
    QCOMPARE(reg.ReadBinaryData(u"NoBytes"_s), QByteArray());
    QCOMPARE(reg.GetDataType(u"NoBytes"_s), REG_BINARY);
    QCOMPARE(reg.ReadString(u"Absent"_s), QString());
}

void TestRegistry::fileFormat()
{
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    reg.WriteBool(u"Watch"_s, true);
    reg.WriteInteger(u"LastDst"_s, -1);
    reg.WriteString(u"SrcDir"_s, u"C:\\Docs \"x\"\\"_s);
    reg.WriteString(QString(), u"d"_s);
    reg.WriteBinaryData(u"B"_s, QByteArray("\x0a\xff", 2));
    // Read while reg is still open: a write reaches the file at once, not when the object goes.
    const QByteArray text = UserFileText();
    QVERIFY2(text.startsWith("REGEDIT4\n"), text.constData());
    QVERIFY(text.contains("\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n"));
    QVERIFY(text.contains("\n\"Watch\"=dword:00000001\n"));
    // The integer is stored as its 32 bits in hexadecimal, so -1 becomes ffffffff and true becomes
    // 00000001.
    QVERIFY(text.contains("\n\"LastDst\"=dword:ffffffff\n"));
    QVERIFY(text.contains("\n\"SrcDir\"=\"C:\\\\Docs \\\"x\\\"\\\\\"\n"));
    QVERIFY(text.contains("\n@=\"d\"\n"));
    QVERIFY(text.contains("\n\"B\"=hex:0a,ff\n"));

    // What a person writes by hand, continuation lines included, reads back.
    QFile file(UserFile());
    // Opening for writing empties the file, so the values written above are gone and only the
    // hand-written ones can be read.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\r\n"
               "\"Skin\"=dword:00000002\r\n\"Bin\"=hex:01,02,\\\r\n  03\r\n\"Multi\"=hex(7):41,00,00,00\r\n");
    file.close();
    // The leading backslash makes the path start at the root; without it the path would be looked
    // up below the key that is already open. The same object must also pick up the changed file.
    QVERIFY(reg.OpenKey(u"\\"_s + SettingsKeyPath, false));
    QCOMPARE(reg.ReadInteger(u"Skin"_s), 2);
    // The backslash at the line's end joins the next line, spaces before it included: 01,02 and 03
    // give three bytes.
    QCOMPARE(reg.ReadBinaryData(u"Bin"_s), QByteArray("\x01\x02\x03", 3));
    // A type number without a reader of its own is kept as it is, here 7.
    QCOMPARE(reg.GetDataType(u"Multi"_s), TRegDataType(7));
}

void TestRegistry::namesWithoutCase()
{
    TRegistry reg;
    QVERIFY(reg.OpenKey(u"Software\\Quillory\\quillory"_s, true));
    reg.WriteString(HotKeyShowName, u"Ctrl+Alt+S"_s);
    // Differs from the first name in case alone, so it replaces that value's data and adds no
    // second value.
    reg.WriteString(u"HOTKEYSHOW"_s, u"Ctrl+Alt+H"_s);
    QVERIFY(reg.ValueExists(HotkeyShowPresenceName));
    QCOMPARE(reg.ReadString(u"hotkeyshow"_s), u"Ctrl+Alt+H"_s);
    QStringList names;
    reg.GetValueNames(names);
    QCOMPARE(names, QStringList {u"HotKeyShow"_s}); // kept as first written

    TRegistry other;
    // Key paths are matched without case as well, and the file's header keeps the spelling used
    // when the key was created.
    QVERIFY(other.OpenKey(u"SOFTWARE\\QUILLORY\\Quillory"_s, false));
    QCOMPARE(other.ReadString(u"HotKeyShow"_s), u"Ctrl+Alt+H"_s);
    QVERIFY(UserFileText().contains("[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]"));
}

void TestRegistry::errors_data()
{
    // The number picks the call made in errors(); 4 and 5 both end in its default branch and
    // differ in how the store was prepared.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("message");

    QTest::newRow("read absent integer") << 0 << u"Failed to get data for 'Absent'"_s;
    QTest::newRow("read text as integer") << 1 << u"Invalid data type for 'Text'"_s;
    QTest::newRow("read integer as text") << 2 << u"Invalid data type for 'Number'"_s;
    QTest::newRow("read absent Boolean") << 3 << u"Failed to get data for 'Absent'"_s;
    QTest::newRow("write without an open key") << 4 << u"Failed to set data for 'Number'"_s;
    QTest::newRow("write to an unwritable store") << 5 << u"Failed to set data for 'Number'"_s;
}

void TestRegistry::errors()
{
    QFETCH(int, operation);
    QFETCH(QString, message);
    {
        TRegistry setup;
        QVERIFY(setup.OpenKey(SettingsKeyPath, true));
        setup.WriteString(u"Text"_s, u"x"_s);
        setup.WriteInteger(u"Number"_s, 5);
    }
    TRegistry reg;
    // Operation 4 leaves the key unopened, which is the failure it tests.
    if (operation != 4)
        QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    if (operation == 5) {
        // The store's folder becomes a plain file: nothing can be written.
        QVERIFY(QDir(FDir->path() + u"/Quillory"_s).removeRecursively());
        // The key was opened while the store was still whole, so the write is what fails. A file
        // in the folder's place stops it even for a user whom permission bits do not hold back.
        QFile blocker(FDir->path() + u"/Quillory"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    try {
        switch (operation) {
        case 0:
            reg.ReadInteger(u"Absent"_s);
            break;
        case 1:
            reg.ReadInteger(u"Text"_s);
            break;
        case 2:
            reg.ReadString(u"Number"_s);
            break;
        case 3:
            reg.ReadBool(u"Absent"_s);
            break;
        default:
            reg.WriteInteger(u"Number"_s, 1);
            break;
        }
        // Reached when the call did not throw; a row passes only through the handler below.
        QFAIL("no error raised");
    } catch (const ERegistryException &e) {
        QCOMPARE(e.Message(), message);
    }
}

void TestRegistry::openKey()
{
    TRegistry reg;
    // Without the create flag a missing key is refused, and no key is open afterwards.
    QVERIFY(!reg.OpenKey(u"Software\\Missing"_s, false));
    QVERIFY(!reg.HasCurrentKey());
    // Creating a path creates the keys on the way, so Software\A exists after this too.
    QVERIFY(reg.OpenKey(u"Software\\A\\B"_s, true));
    QVERIFY(reg.KeyExists(u"\\Software\\A"_s));
    // Relative to the open key, unless the path starts with a backslash.
    QVERIFY(reg.OpenKey(u"C"_s, true));
    QCOMPARE(reg.CurrentPath(), u"Software\\A\\B\\C"_s);
    QVERIFY(reg.OpenKey(u"\\Software\\A"_s, false));
    QCOMPARE(reg.CurrentPath(), u"Software\\A"_s);
    // A change of root closes the key.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(!reg.HasCurrentKey());
    // The lookup now starts from the other root, where nothing was created, though the key still
    // exists under the first one.
    QVERIFY(!reg.KeyExists(u"Software\\A"_s));
    reg.CloseKey();
    QVERIFY(!reg.HasCurrentKey());
}

void TestRegistry::deleteAndEnumerate()
{
    TRegistry reg;
    // The backslash is needed because the previous round left its key open: a relative second path
    // would end up below Software\P\Zeta.
    for (const QString &key : {u"Software\\P\\Zeta"_s, u"Software\\P\\Alpha\\Deep"_s, u"Software\\P\\Mid"_s})
        QVERIFY(reg.OpenKey(u"\\"_s + key, true));
    QVERIFY(reg.OpenKey(u"\\Software\\P"_s, false));
    reg.WriteInteger(u"Keep"_s, 1);
    reg.WriteInteger(u"Drop"_s, 2);
    QStringList names;
    reg.GetKeyNames(names);
    // The order is that of creation, not of the alphabet, so a sorted store would fail here.
    QCOMPARE(names, (QStringList {u"Zeta"_s, u"Alpha"_s, u"Mid"_s}));

    // The first call finds the value in spite of the other case and reports true; the second finds
    // nothing left and reports false.
    QVERIFY(reg.DeleteValue(u"drop"_s));
    QVERIFY(!reg.DeleteValue(u"Drop"_s));
    QVERIFY(!reg.ValueExists(u"Drop"_s));
    QVERIFY(reg.DeleteKey(u"alpha"_s)); // with its subkey Deep
    QVERIFY(!reg.KeyExists(u"\\Software\\P\\Alpha\\Deep"_s));
    QVERIFY(!reg.DeleteKey(u"Alpha"_s));
    // The list passed in still has three names; the call must replace its contents, not append to
    // them.
    reg.GetKeyNames(names);
    QCOMPARE(names, (QStringList {u"Zeta"_s, u"Mid"_s}));
    QCOMPARE(reg.ReadInteger(u"Keep"_s), 1);
}

void TestRegistry::rootsAndPermissions()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(reg.OpenKey(u"Software\\Machine"_s, true));
    reg.WriteInteger(u"M"_s, 1);
    reg.SetRootKey(HKEY_CURRENT_USER);
    QVERIFY(reg.OpenKey(u"Software\\User"_s, true));
    reg.WriteInteger(u"U"_s, 2);

    // Each root has a file of its own: machine values go to machine.reg and must not show up in
    // user.reg.
    const QString folder = FDir->path() + u"/Quillory/"_s;
    QFile machine(folder + u"machine.reg"_s);
    QVERIFY(machine.open(QIODevice::ReadOnly));
    QVERIFY(machine.readAll().contains("[HKEY_LOCAL_MACHINE\\Software\\Machine]"));
    QVERIFY(!UserFileText().contains("Machine"));
    // The mask drops Qt's separate owner bits and keeps those for user, group and others. What
    // remains must be read and write for the user and nothing for the rest, also after a file has
    // been replaced by a write.
    for (const QString &name : {u"user.reg"_s, u"machine.reg"_s})
        QCOMPARE(int(QFile::permissions(folder + name) & 0x0FFF),
            int(QFileDevice::ReadUser | QFileDevice::WriteUser));
}

void TestRegistry::damagedFile()
{
    // Nothing has been written through TRegistry yet, so the folder has to be made by hand.
    QDir().mkpath(FDir->path() + u"/Quillory"_s);
    QFile file(UserFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n\"Skin\"=dword:00000003\n"
               "this line is noise\n\"Broken\"=dword:12\n\"Half\"=\"no end\n\"Watch\"=dword:00000001\n"
               "[HKEY_CLASSES_ROOT\\Elsewhere]\n\"Lost\"=dword:00000001\n");
    file.close();

    const QByteArray original = UserFileText();
    // Throws away notices left by earlier tests, so the count at the end belongs to this file
    // alone.
    TRegistry::TakeDamagedCopies();
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QCOMPARE(reg.ReadInteger(u"Skin"_s), 3);
    // This value stands after three unreadable lines, so reading must go on past them.
    QCOMPARE(reg.ReadBool(u"Watch"_s), true);
    QStringList badLines;
    (void)reg.ReadRoot(&badLines);
    // The five are the noise, the dword with two digits instead of eight, the text without its
    // closing quote, the header of a root that this file does not take, and the value below that
    // header.
    QCOMPARE(badLines.size(), 5);
    QVERIFY(!reg.ValueExists(u"Broken"_s));

    // The next write keeps what was readable and drops the rest, after the
    // whole file was copied aside.
    reg.WriteInteger(u"LastSrc"_s, 4);
    const QByteArray text = UserFileText();
    QVERIFY(text.contains("\"Skin\"=dword:00000003"));
    QVERIFY(!text.contains("noise"));
    const QStringList copies =
        QDir(FDir->path() + u"/Quillory"_s).entryList({u"user.reg.damaged-*"_s}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QFile copy(FDir->path() + u"/Quillory/"_s + copies.first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // Compared byte for byte with the file before the write, so the copy holds the unreadable
    // lines that the new file has lost.
    QCOMPARE(copy.readAll(), original);
    const QStringList notices = TRegistry::TakeDamagedCopies();
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().endsWith(copies.first()));
}

void TestRegistry::interruptedWriteKeepsOldFile()
{
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    reg.WriteString(u"Kept"_s, u"old value"_s);
    const QByteArray before = UserFileText();

    // The exception stands in for a crash in the middle of a write. It passes out through
    // WriteString, and the old file must still be in place.
    TRegistry::SetBeforeReplaceHook([] { throw std::runtime_error("power cut"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, reg.WriteString(u"Kept"_s, u"new value"_s));
    TRegistry::SetBeforeReplaceHook({});

    QCOMPARE(UserFileText(), before);
    // The object must not go on showing a value that never reached the file.
    QCOMPARE(reg.ReadString(u"Kept"_s), u"old value"_s);
    QCOMPARE(QDir(FDir->path() + u"/Quillory"_s).entryList(QDir::Files),
        (QStringList {u"user.reg"_s})); // no temporary file or lock left behind
}

// Another copy holds the store's lock: a write on the event loop's thread
// returns at once, and is done, in order, once the lock is free.
void TestRegistry::lockedStoreNotWaitedFor()
{
    // The lock file lies in the store's folder, which nothing has created yet, and a QLockFile
    // does not make folders.
    QVERIFY(QDir().mkpath(TRegistry::StoreFolder()));
    QLockFile other(UserFile() + u".lock"_s);
    // Held by a separate QLockFile object, which keeps the store out just as another process
    // would.
    QVERIFY(other.tryLock(0));
    // Builds the value in its stored form, four bytes with the lowest first: 2 becomes 02 00 00
    // 00.
    const auto number = [](qint32 value) {
        QByteArray data(4, '\0');
        qToLittleEndian<qint32>(value, data.data());
        return TRegValue {u"Order"_s, REG_DWORD, data};
    };
    TRegistry reg;
    QString error;
    // Success here means the write was accepted. The check of the file below shows that neither
    // value is on disk while the lock is held.
    QVERIFY(reg.WriteValues(SettingsKeyPath, {number(1)}, &error));
    QVERIFY(reg.WriteValues(SettingsKeyPath, {number(2)}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!UserFileText().contains("Order"));
    other.unlock();
    // Has to follow the unlock, as the waiting writes need the lock. They use the same name, so
    // reading 2 shows that the later one was done last.
    TRegistry::FinishDeferredWrites();
    TRegistry read;
    QVERIFY(read.OpenKey(SettingsKeyPath, false));
    QCOMPARE(read.ReadInteger(u"Order"_s), 2);
}

void TestRegistry::concurrentWriters()
{
    // Each thread makes its own TRegistry. A failure to open ends the thread quietly and shows up
    // below as missing names.
    auto writer = [](const QString &prefix) {
        TRegistry reg;
        if (!reg.OpenKey(SettingsKeyPath, true))
            return;
        for (int i = 0; i < 40; ++i)
            reg.WriteInteger(prefix + QString::number(i), i);
    };
    QThread *a = QThread::create(writer, u"A"_s);
    QThread *b = QThread::create(writer, u"B"_s);
    a->start();
    b->start();
    QVERIFY(a->wait(60000) && b->wait(60000));
    delete a;
    delete b;

    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QStringList names;
    reg.GetValueNames(names);
    // Two threads with 40 names each. If one wrote back contents it had read before the other's
    // change, that change would be lost and the count would fall below 80.
    QCOMPARE(names.size(), 80);
    QCOMPARE(reg.ReadInteger(u"A39"_s), 39);
    QCOMPARE(reg.ReadInteger(u"B17"_s), 17);
}

void TestRegistry::settingsDefaults()
{
    TRegistry reg;
    // The key is created empty, so the values that follow come from the settings table, not from
    // the file.
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    QCOMPARE(ReadBoolSetting(reg, u"Watch"_s), false);
    QCOMPARE(ReadBoolSetting(reg, u"TransCol"_s), true);
    QCOMPARE(ReadBoolSetting(reg, u"HtmlToText"_s), true);
    QCOMPARE(ReadIntegerSetting(reg, u"Skin"_s), 0);
    // The default of a hotkey is the text "None", not an empty string, so a hotkey stored as empty
    // can be told from one that was not stored.
    QCOMPARE(ReadTextSetting(reg, HotkeyShowPresenceName), u"None"_s);
    QCOMPARE(ReadTextSetting(reg, u"HotkeyTrans"_s), u"None"_s);
    QCOMPARE(ReadTextSetting(reg, u"SrcDir"_s), QString());

    reg.WriteString(HotKeyShowName, u"Ctrl+Alt+Q"_s);
    QVERIFY(SettingExists(reg, HotkeyShowPresenceName));
    QCOMPARE(ReadTextSetting(reg, HotkeyShowPresenceName), u"Ctrl+Alt+Q"_s);
    reg.WriteString(u"HotkeyTrans"_s, QString());
    QCOMPARE(ReadTextSetting(reg, u"HotkeyTrans"_s), QString()); // stored empty stays empty
    // The settings key holds the twenty-two values of the window; the others
    // live in its subkeys.
    const auto own = std::count_if(SettingsTable().cbegin(), SettingsTable().cend(),
        [](const TSettingDef &def) { return def.Key.isEmpty(); });
    QCOMPARE(own, 22);
    // A lookup by name alone covers the settings key itself; a value of a subkey is found only
    // when its key is named as well.
    QVERIFY(!FindSetting(u"Website"_s));
    QCOMPARE(FindSetting(u"links"_s, u"website"_s)->Default.toString(), QStringLiteral(QUILLORY_HOMEPAGE));
}

void TestRegistry::wrongTypeReadsAsDefault()
{
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    // Each value is stored in a type other than its setting's, with contents that could be
    // converted: the text "0" would give false, but the default true is expected.
    reg.WriteString(u"TransCol"_s, u"0"_s);
    reg.WriteInteger(u"HotkeyTrans"_s, 5);
    reg.WriteBinaryData(u"Skin"_s, QByteArray("\x02", 1));
    // The value is in the store, yet it does not count as an existing setting, because its type is
    // wrong.
    QVERIFY(!SettingExists(reg, u"TransCol"_s));
    QCOMPARE(ReadBoolSetting(reg, u"TransCol"_s), true);
    QCOMPARE(ReadTextSetting(reg, u"HotkeyTrans"_s), u"None"_s);
    QCOMPARE(ReadIntegerSetting(reg, u"Skin"_s), 0);
}

void TestRegistry::serviceSettings()
{
    TServiceSettings settings;
    LoadServiceSettings(settings); // nothing stored: the defaults
    QCOMPARE(settings.Address, TServiceSettings::DefaultAddress);
    QCOMPARE(settings.TimeoutMs, TServiceSettings::DefaultTimeoutMs);

    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath + u"\\Service"_s, true));
    reg.WriteString(u"Address"_s, u"http://127.0.0.1:8080/"_s);
    reg.WriteInteger(u"TimeoutMs"_s, 1500);
    LoadServiceSettings(settings);
    // The slash at the end is dropped on loading, so a path can be appended without doubling it.
    QCOMPARE(settings.Address, u"http://127.0.0.1:8080"_s);
    QCOMPARE(settings.TimeoutMs, 1500);

    // Both are of the right type but not usable: a scheme other than HTTP and a negative time. The
    // defaults take their place, and a new object is loaded so that the earlier values cannot be
    // mistaken for the result.
    reg.WriteString(u"Address"_s, u"ftp://elsewhere"_s);
    reg.WriteInteger(u"TimeoutMs"_s, -3);
    TServiceSettings fresh;
    LoadServiceSettings(fresh);
    QCOMPARE(fresh.Address, TServiceSettings::DefaultAddress);
    QCOMPARE(fresh.TimeoutMs, TServiceSettings::DefaultTimeoutMs);
}

void TestRegistry::runKeyIsAutostart()
{
#if !defined(QUILLORY_AUTOSTART_XDG)
    QSKIP("built without XDG autostart entries");
#endif
    // The program's path has a space and is therefore quoted; the quotes must survive both in the
    // value read back and in the Exec line.
    const QString command = u"\"/opt/my apps/quillory\" Start"_s;
    TRegistry reg;
    // Opens without the create flag although nothing was stored: this key is there from the start,
    // and empty.
    QVERIFY(reg.OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s, false));
    QVERIFY(!reg.ValueExists(ProductName));
    reg.WriteString(ProductName, command);
    // The value's name becomes the entry's file name, so writing or deleting the value makes or
    // removes this file.
    const QString entry = FDir->path() + u"/autostart/Quillory.desktop"_s;
    QVERIFY(QFile::exists(entry));
    QCOMPARE(reg.ReadString(u"quillory"_s), command); // names compare without case here too
    QStringList names;
    reg.GetValueNames(names);
    QCOMPARE(names, QStringList {ProductName});

    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nExec=\"/opt/my apps/quillory\" Start\n"));

    // Nothing is kept in the registry file for it, and a name that is no
    // file name cannot be written.
    QVERIFY(!UserFileText().contains("Run"));
    QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.WriteString(u"../escape"_s, command));
    QVERIFY(reg.DeleteValue(ProductName));
    // The file's removal is checked apart from ValueExists, since a leftover entry would still
    // start the program at login.
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!reg.ValueExists(ProductName));
}

void TestRegistry::runKeyWithoutAutostart()
{
    // A desktop that starts nothing at login has no Run key: it cannot be
    // opened, and nothing lands in the registry's file instead.
    TRegistry reg(std::make_unique<TNullAutostart>());
    const QString run = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
    // Refused even with the create flag set, which for an ordinary key would make it.
    QVERIFY(!reg.OpenKey(run, true));
    QVERIFY(!reg.KeyExists(run));
    QVERIFY(!reg.HasCurrentKey());
    // The refused open must not leave so much as an empty registry file or autostart folder.
    QVERIFY(!QFile::exists(UserFile()));
    QVERIFY(!QDir(FDir->path() + u"/autostart"_s).exists());

    // The settings key is not touched by it.
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    reg.WriteInteger(u"Skin"_s, 1);
    QCOMPARE(reg.ReadInteger(u"Skin"_s), 1);
}

// Only a QCoreApplication is made, so these tests run without a display.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_Registry.moc"
