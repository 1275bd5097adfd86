/*
 * Exercises the typed options record against the registry store that holds it in a text file,
 * user.reg, under a temporary config folder made afresh for each test row. Loads are checked by
 * writing the file by hand and comparing one named field. Saves are checked by comparing the
 * resulting file with what plain registry writes leave, by making the write fail, and by killing a
 * saving process midway. Changed() supplies the record to save, Save() picks the group, and
 * Field() lets the data tables address fields by text. The environment variable set in init() has
 * to be in place before the store is first touched, and the replace hook is shared state that
 * cleanup() takes away again.
 */
#include "backend/ServiceSettings.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "options/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Each value stands for one group of options that is saved by its own call. The data tables carry
// it as an int and the tests cast it back before passing it to Save() or LegacyWrite().
enum TGroup
{
    WindowState,
    OptionsPage,
    LastLanguages,
    SourceDialog,
    DestinationDialog,
};

// How a save is kept from writing.
enum TFailure
{
    // The store's folder is a plain file, so the save fails before there is a file to replace.
    StoreBlocked,
    // The folder is fine, but user.reg turns into a directory just before the replace, so the last
    // step fails.
    WriteRefused,
    // The hook that runs before the replace throws, and the save has to turn that into a false
    // result with a message.
    WriteThrows,
};

// A field of the options by its name; an absent optional is an invalid variant.
QVariant Field(const TOptions &o, const QString &name)
{
    auto opt = [](const auto &value) { return value ? QVariant(*value) : QVariant(); };
    // The whole table is built on each call, which is cheap enough for tests. A field added to the
    // options needs an entry here before a data row can name it.
    const QHash<QString, QVariant> fields = {
        {u"watch"_s, o.watch},
        {u"autoCopy"_s, o.autoCopy},
        {u"transCol"_s, o.transCol},
        {u"asComment"_s, o.asComment},
        {u"backup"_s, o.backup},
        {u"skin"_s, o.skin},
        {u"minClose"_s, o.minClose},
        {u"htmlToText"_s, o.htmlToText},
        {u"hotkeyShow"_s, o.hotkeyShow},
        {u"hotkeyTrans"_s, o.hotkeyTrans},
        {u"hotkeyOcr"_s, o.hotkeyOcr},
        {u"hotkeySel"_s, o.hotkeySel},
        {u"hotkeyReplace"_s, o.hotkeyReplace},
        {u"lastSource"_s, o.lastSource},
        {u"lastDestination"_s, o.lastDestination},
        {u"lastSourceCode"_s, o.lastSourceCode},
        {u"lastDestinationCode"_s, o.lastDestinationCode},
        {u"srcDir"_s, opt(o.srcDir)},
        {u"srcType"_s, opt(o.srcType)},
        {u"dstDir"_s, opt(o.dstDir)},
        {u"dstType"_s, opt(o.dstType)},
        {u"website"_s, o.website},
        {u"service.Address"_s, o.service.Address},
        {u"service.TimeoutMs"_s, o.service.TimeoutMs},
        {u"service.Retries"_s, o.service.Retries},
        {u"service.Parallel"_s, o.service.Parallel},
        {u"lastDestinationStored"_s, o.lastDestinationStored},
    };
    // Catches a misspelt name in a data row. Without it an unknown name would give an invalid
    // variant, which looks just like an optional that is absent.
    Q_ASSERT(fields.contains(name));
    return fields.value(name);
}

// The fields that the five group saves write. The website, the service fields and
// lastDestinationStored are left out because Changed() leaves them alone; a round trip over them
// would prove nothing.
const QStringList StoredFields = {u"watch"_s, u"autoCopy"_s, u"transCol"_s, u"asComment"_s, u"backup"_s,
    u"skin"_s, u"minClose"_s, u"htmlToText"_s, u"hotkeyShow"_s, u"hotkeyTrans"_s, u"lastSource"_s,
    u"lastDestination"_s, u"lastSourceCode"_s, u"lastDestinationCode"_s, u"srcDir"_s, u"srcType"_s,
    u"dstDir"_s, u"dstType"_s, u"hotkeyOcr"_s, u"hotkeySel"_s, u"hotkeyReplace"_s};

// Every stored field away from its default.
TOptions Changed()
{
    // Fields not set below, such as windowBounds and windowMaximized, keep what a fresh record
    // has. LegacyWrite() has no writes for those two, so setting them here would upset the byte
    // comparison.
    TOptions o;
    o.watch = true;
    o.autoCopy = true;
    o.transCol = false;
    o.asComment = true;
    o.backup = true;
    // Must stay within 0 to 3: a stored scheme outside that range loads as 0, and the round trip
    // would then fail.
    o.skin = 2;
    o.minClose = true;
    o.htmlToText = false;
    o.hotkeyShow = u"Ctrl + Alt + S"_s;
    o.hotkeyTrans = QString(); // an empty text is stored as such
    o.hotkeyOcr = u"Ctrl + Shift + O"_s;
    o.hotkeySel = u"Ctrl + Shift + F11"_s;
    o.hotkeyReplace = u"Ctrl + Alt + R"_s;
    o.lastSource = 3;
    o.lastDestination = 7;
    o.lastSourceCode = u"en"_s;
    o.lastDestinationCode = u"zh-CN"_s;
    // Quotes and, further down, letters beyond ASCII check that the store's text form escapes and
    // encodes paths without loss.
    o.srcDir = u"/home/u/Docs \"x\"/"_s;
    o.srcType = 3;
    o.dstDir = u"/tmp/été/"_s;
    o.dstType = 2;
    return o;
}

// The window's writes of each group, value by value, as it has made them
// with the registry all along.
void LegacyWrite(TGroup group, const TOptions &o)
{
    // Goes straight to the registry class rather than through TOptions, so that the reference file
    // does not depend on the code under test.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // A key that cannot be opened ends the function silently; sameBytesAsTheWindow() notices
    // because the file is then unchanged.
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    switch (group) {
    case WindowState:
        reg.WriteBool(u"Watch"_s, o.watch);
        reg.WriteBool(u"CopyBack"_s, o.autoCopy);
        reg.WriteBool(u"TransCol"_s, o.transCol);
        reg.WriteBool(u"AsComment"_s, o.asComment);
        reg.WriteBool(u"Backup"_s, o.backup);
        // With a skin of 2 the loop writes 2 and stops. With -1 no turn matches, nothing is
        // written, and a Skin value already in the store stays as it was.
        for (int i = 0; i < 4; ++i) { // the checked scheme menu item, if any
            if (i == o.skin) {
                reg.WriteInteger(u"Skin"_s, i);
                break;
            }
        }
        break;
    case OptionsPage:
        reg.WriteBool(u"MinClose"_s, o.minClose);
        reg.WriteBool(u"HtmlToText"_s, o.htmlToText);
        // The capital K in HotKeyShow differs from the names below it. Value names are part of the
        // file, so they should match those that SaveOptionsPage() uses.
        reg.WriteString(u"HotKeyShow"_s, o.hotkeyShow);
        reg.WriteString(u"HotkeyTrans"_s, o.hotkeyTrans);
        reg.WriteString(u"HotkeyOcr"_s, o.hotkeyOcr);
        reg.WriteString(u"HotkeySel"_s, o.hotkeySel);
        reg.WriteString(u"HotkeyReplace"_s, o.hotkeyReplace);
        break;
    case LastLanguages:
        reg.WriteInteger(u"LastSrc"_s, o.lastSource);
        reg.WriteInteger(u"LastDst"_s, o.lastDestination);
        // The codes beside the places, which the catalogue's order changes.
        reg.WriteString(u"LastSrcCode"_s, o.lastSourceCode);
        reg.WriteString(u"LastDstCode"_s, o.lastDestinationCode);
        break;
    case SourceDialog:
        // The optionals are dereferenced unchecked here and in the next group, so the caller must
        // pass a record with both dialogs' fields set, as Changed() does.
        reg.WriteString(u"SrcDir"_s, *o.srcDir);
        reg.WriteInteger(u"SrcType"_s, *o.srcType);
        break;
    case DestinationDialog:
        reg.WriteString(u"DstDir"_s, *o.dstDir);
        reg.WriteInteger(u"DstType"_s, *o.dstType);
        break;
    }
}

bool Save(TGroup group, const TOptions &o, QString *error = nullptr)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a group added without its save. A value outside the enum ends in the false below.
    switch (group) {
    case WindowState:
        return o.SaveWindowState(error);
    case OptionsPage:
        return o.SaveOptionsPage(error);
    case LastLanguages:
        return o.SaveLastLanguages(error);
    case SourceDialog:
        return o.SaveSourceDialog(error);
    case DestinationDialog:
        return o.SaveDestinationDialog(error);
    }
    return false;
}

// A store written by hand: names in other cases, values of the wrong type,
// other keys around the settings key.
const QByteArray HandWritten =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Kept\"=dword:00000001\n\n"
    "[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n\"hotkeyshow\"=\"F5\"\n"
    "\"watch\"=\"not a number\"\n\"Skin\"=dword:00000007\n\"lastdst\"=dword:00000001\n"
    "\"SRCDIR\"=\"/old/\"\n\"DstType\"=hex(4):01,02,03\n\n"
    "[HKEY_CURRENT_USER\\Software\\Quillory\\quillory\\Service]\n"
    "\"Address\"=\"http://127.0.0.1:1\"\n";

} // namespace

// The typed options over the registry store, on a throw-away config folder.
class TestOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data: the table is built first,
    // then the test runs once per row. Renaming one of the two without the other breaks the pair.
    void defaults_data();
    void defaults();
    void roundTrip();
    void storedValues_data();
    void storedValues();
    void sameBytesAsTheWindow_data();
    void sameBytesAsTheWindow();
    void loadCreatesKeyOnlyWhenAsked();
    void loadFailureKeepsOptions();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void windowStateIsOneWrite_data();
    void windowStateIsOneWrite();
    void killedSaveLeavesOldOrNew();

private:
    // Both paths are worked out from FDir, so they are valid between init() and cleanup() and no
    // longer.
    QString StoreFolder() const { return FDir->path() + u"/Quillory"_s; }
    QString UserFile() const { return StoreFolder() + u"/user.reg"_s; }
    QByteArray UserFileText() const;
    void SetUserFile(const QByteArray &text) const;
    void BlockStore() const;

    // Owns the folder on disk: resetting the pointer deletes the folder and the store in it.
    std::unique_ptr<QTemporaryDir> FDir;
};

// A file that is missing or cannot be opened gives a null array. That compares equal to an empty
// one, so callers that must tell absence from emptiness use QFile::exists().
QByteArray TestOptions::UserFileText() const
{
    QFile file(UserFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the store into a known state. A null array means no file at all, while an empty array that
// is not null would create an empty file; the "no store" rows rely on this difference.
void TestOptions::SetUserFile(const QByteArray &text) const
{
    QFile::remove(UserFile());
    if (text.isNull())
        return;
    QDir().mkpath(StoreFolder());
    QFile file(UserFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The store's folder becomes a plain file: nothing can be written.
void TestOptions::BlockStore() const
{
    // The folder has to go first, since a file of the same name cannot be created while it exists.
    QVERIFY(QDir(StoreFolder()).removeRecursively());
    QFile blocker(StoreFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

// Runs before each data row, so no row sees what an earlier one stored. The path is encoded as a
// file name because the environment holds bytes.
void TestOptions::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->path()));
}

void TestOptions::cleanup()
{
    // The hook is static and would outlive the test that set it. One of them refers to a local
    // counter, so it must be gone before the next row writes to the store.
    TRegistry::SetBeforeReplaceHook({});
    FDir.reset();
}

void TestOptions::defaults_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("watch") << u"watch"_s << QVariant(false);
    QTest::newRow("autoCopy") << u"autoCopy"_s << QVariant(false);
    QTest::newRow("transCol: by columns") << u"transCol"_s << QVariant(true);
    QTest::newRow("asComment: replace") << u"asComment"_s << QVariant(false);
    QTest::newRow("backup") << u"backup"_s << QVariant(false);
    QTest::newRow("skin: Blue") << u"skin"_s << QVariant(0);
    QTest::newRow("minClose") << u"minClose"_s << QVariant(false);
    QTest::newRow("htmlToText: on") << u"htmlToText"_s << QVariant(true);
    QTest::newRow("hotkeyShow") << u"hotkeyShow"_s << QVariant(u"None"_s);
    QTest::newRow("hotkeyTrans") << u"hotkeyTrans"_s << QVariant(u"None"_s);
    QTest::newRow("lastSource") << u"lastSource"_s << QVariant(0);
    QTest::newRow("lastDestination") << u"lastDestination"_s << QVariant(0);
    // The invalid variant stands for "nothing stored", which is different from an empty path or a
    // type of 0.
    QTest::newRow("srcDir: the dialog's") << u"srcDir"_s << QVariant();
    QTest::newRow("srcType: the dialog's") << u"srcType"_s << QVariant();
    QTest::newRow("dstDir: the dialog's") << u"dstDir"_s << QVariant();
    QTest::newRow("dstType: the dialog's") << u"dstType"_s << QVariant();
    QTest::newRow("website") << u"website"_s << QVariant(QStringLiteral(QUILLORY_HOMEPAGE));
    QTest::newRow("service address") << u"service.Address"_s << QVariant(TServiceSettings::DefaultAddress);
    QTest::newRow("service time-out")
        << u"service.TimeoutMs"_s << QVariant(TServiceSettings::DefaultTimeoutMs);
    QTest::newRow("service retries: 3") << u"service.Retries"_s << QVariant(3);
    QTest::newRow("service parallel: 4") << u"service.Parallel"_s << QVariant(4);
    // Records whether the value was present, since a lastDestination of 0 could be either the
    // default or a stored choice.
    QTest::newRow("no LastDst") << u"lastDestinationStored"_s << QVariant(false);
}

// A fresh record and a load of an empty store agree with the table, and the
// load writes nothing.
void TestOptions::defaults()
{
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QCOMPARE(Field(TOptions(), field), expected);
    // Starts from a record with the stored fields changed, so the load has to put the defaults
    // back and cannot pass by leaving fields untouched.
    TOptions loaded = Changed();
    QVERIFY(loaded.Load());
    QCOMPARE(Field(loaded, field), expected);
    QVERIFY(!QFile::exists(UserFile()));
}

// Saves the five groups one after another into the same store. If a later save dropped values of
// an earlier one, the comparison would name the first field lost.
void TestOptions::roundTrip()
{
    const TOptions saved = Changed();
    QString error;
    for (TGroup group : {WindowState, OptionsPage, LastLanguages, SourceDialog, DestinationDialog})
        QVERIFY2(Save(group, saved, &error), qPrintable(error));
    TOptions loaded;
    QVERIFY(loaded.Load());
    for (const QString &field : StoredFields)
        QVERIFY2(Field(loaded, field) == Field(saved, field), qPrintable(field));

    // Each group stands alone: saving one leaves the others as stored.
    SetUserFile(QByteArray());
    QVERIFY(saved.SaveLastLanguages());
    QVERIFY(loaded.Load());
    QCOMPARE(loaded.lastDestination, 7);
    // The record still held true from the load before, so this also shows that a load resets what
    // the store no longer has.
    QCOMPARE(loaded.watch, false);
    QCOMPARE(loaded.srcDir, std::nullopt);
}

void TestOptions::storedValues_data()
{
    QTest::addColumn<QString>("key"); // below the settings key
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // storedValues() appends this to the path of the settings key. Left empty, it puts the line in
    // the settings key itself, while rows with a text such as \Service use a subkey.
    const QString main;
    QTest::newRow("TransCol 0: by rows")
        << main << QByteArray("\"TransCol\"=dword:00000000") << u"transCol"_s << QVariant(false);
    QTest::newRow("AsComment 1") << main << QByteArray("\"AsComment\"=dword:00000001") << u"asComment"_s
                                 << QVariant(true);
    // The value is 256, whose lowest byte is zero, so a test of that byte alone would wrongly read
    // it as false.
    QTest::newRow("Boolean: any non-zero")
        << main << QByteArray("\"Watch\"=dword:00000100") << u"watch"_s << QVariant(true);
    QTest::newRow("Skin 3: Green") << main << QByteArray("\"Skin\"=dword:00000003") << u"skin"_s
                                   << QVariant(3);
    // Valid schemes run from 0 to 3. A number outside falls back to 0 and is not clamped to the
    // nearest, which would give 3 here.
    QTest::newRow("Skin 7: Blue") << main << QByteArray("\"Skin\"=dword:00000007") << u"skin"_s
                                  << QVariant(0);
    // All bits set is -1 as a signed 32-bit number, so the check needs a lower bound as well as an
    // upper one.
    QTest::newRow("Skin -1: Blue") << main << QByteArray("\"Skin\"=dword:ffffffff") << u"skin"_s
                                   << QVariant(0);
    QTest::newRow("HotKeyShow found as written") << main << QByteArray("\"HotKeyShow\"=\"Ctrl + Alt + T\"")
                                                 << u"hotkeyShow"_s << QVariant(u"Ctrl + Alt + T"_s);
    QTest::newRow("hotkey name in any case")
        << main << QByteArray("\"hotkeyshow\"=\"F5\"") << u"hotkeyShow"_s << QVariant(u"F5"_s);
    // An empty text must not be taken for an absent value, which would load as "None".
    QTest::newRow("empty hotkey stays empty")
        << main << QByteArray("\"HotkeyTrans\"=\"\"") << u"hotkeyTrans"_s << QVariant(QString());
    // The closing zero character belongs to the stored form and must not end up in the option.
    QTest::newRow("expandable text is text") << main << QByteArray("\"HotkeyTrans\"=hex(2):46,00,39,00,00,00")
                                             << u"hotkeyTrans"_s << QVariant(u"F9"_s);
    // Hex 3e8 is 1000. The load passes the number on unchecked, so whoever uses it as an index has
    // to check it against the catalogue.
    QTest::newRow("LastSrc past the catalogue")
        << main << QByteArray("\"LastSrc\"=dword:000003e8") << u"lastSource"_s << QVariant(1000);
    // A stored 0 has to come back as a number; testing the value instead of its presence would
    // turn it into an absent optional.
    QTest::newRow("SrcType 0 is there")
        << main << QByteArray("\"SrcType\"=dword:00000000") << u"srcType"_s << QVariant(0);
    QTest::newRow("empty DstDir is there")
        << main << QByteArray("\"DstDir\"=\"\"") << u"dstDir"_s << QVariant(QString());
    QTest::newRow("website") << u"\\Links"_s << QByteArray("\"Website\"=\"https://example.org/q\"")
                             << u"website"_s << QVariant(u"https://example.org/q"_s);
    // The trailing slash is dropped on loading, so the option differs from the text in the store.
    QTest::newRow("service address, normalised")
        << u"\\Service"_s << QByteArray("\"Address\"=\"http://127.0.0.1:8080/\"") << u"service.Address"_s
        << QVariant(u"http://127.0.0.1:8080"_s);
    QTest::newRow("service time-out") << u"\\Service"_s << QByteArray("\"TimeoutMs\"=dword:000005dc")
                                      << u"service.TimeoutMs"_s << QVariant(1500);
    QTest::newRow("service retries") << u"\\Service"_s << QByteArray("\"Retries\"=dword:00000000")
                                     << u"service.Retries"_s << QVariant(0);
    // Hex b is 11, which is over the limit; the result is the default of 3, not the highest number
    // allowed.
    QTest::newRow("service retries past the most")
        << u"\\Service"_s << QByteArray("\"Retries\"=dword:0000000b") << u"service.Retries"_s << QVariant(3);
    QTest::newRow("service parallel") << u"\\Service"_s << QByteArray("\"Parallel\"=dword:00000001")
                                      << u"service.Parallel"_s << QVariant(1);
    // Zero is refused here and gives the default of 4, although zero is a valid number of retries.
    QTest::newRow("service parallel 0") << u"\\Service"_s << QByteArray("\"Parallel\"=dword:00000000")
                                        << u"service.Parallel"_s << QVariant(4);
    QTest::newRow("LastDst 0 is there")
        << main << QByteArray("\"LastDst\"=dword:00000000") << u"lastDestinationStored"_s << QVariant(true);

    // Wrong types read as absent, whatever the value holds.
    QTest::newRow("TransCol as text")
        << main << QByteArray("\"TransCol\"=\"0\"") << u"transCol"_s << QVariant(true);
    // The default is on, so converting the text "0" to a number would show up as off.
    QTest::newRow("HtmlToText as text")
        << main << QByteArray("\"HtmlToText\"=\"0\"") << u"htmlToText"_s << QVariant(true);
    // The byte 02 would be a valid scheme, so a result of 0 shows that the type was checked and
    // not just the range.
    QTest::newRow("Skin as bytes") << main << QByteArray("\"Skin\"=hex:02") << u"skin"_s << QVariant(0);
    QTest::newRow("HotkeyTrans as a number")
        << main << QByteArray("\"HotkeyTrans\"=dword:00000005") << u"hotkeyTrans"_s << QVariant(u"None"_s);
    // A number takes four bytes; with three the value counts as absent and is not padded out.
    QTest::newRow("LastSrc of three bytes")
        << main << QByteArray("\"LastSrc\"=hex(4):01,02,03") << u"lastSource"_s << QVariant(0);
    QTest::newRow("SrcDir as a number")
        << main << QByteArray("\"SrcDir\"=dword:00000001") << u"srcDir"_s << QVariant();
    QTest::newRow("website as a number") << u"\\Links"_s << QByteArray("\"Website\"=dword:00000001")
                                         << u"website"_s << QVariant(QStringLiteral(QUILLORY_HOMEPAGE));
    // Stricter than the hotkeys, for which expandable text is accepted.
    QTest::newRow("website as expandable text")
        << u"\\Links"_s << QByteArray("\"Website\"=hex(2):78,00,00,00") << u"website"_s
        << QVariant(QStringLiteral(QUILLORY_HOMEPAGE));
    // The website is looked up in the Links subkey, so the same name one level higher has no
    // effect.
    QTest::newRow("website in the settings key")
        << main << QByteArray("\"Website\"=\"https://example.org/\"") << u"website"_s
        << QVariant(QStringLiteral(QUILLORY_HOMEPAGE));
    QTest::newRow("service address not http")
        << u"\\Service"_s << QByteArray("\"Address\"=\"ftp://elsewhere\"") << u"service.Address"_s
        << QVariant(TServiceSettings::DefaultAddress);
    QTest::newRow("service time-out of zero")
        << u"\\Service"_s << QByteArray("\"TimeoutMs\"=dword:00000000") << u"service.TimeoutMs"_s
        << QVariant(TServiceSettings::DefaultTimeoutMs);
    // Hex fffffffd is -3 as a signed number. Read as unsigned it would pass for a very long
    // time-out.
    QTest::newRow("service time-out negative")
        << u"\\Service"_s << QByteArray("\"TimeoutMs\"=dword:fffffffd") << u"service.TimeoutMs"_s
        << QVariant(TServiceSettings::DefaultTimeoutMs);
}

void TestOptions::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, line);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    SetUserFile(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory" + key.toUtf8() + "]\n" + line + "\n");
    const QByteArray before = UserFileText();
    TOptions options;
    // Asks for the key to be created on purpose, so that the comparison of the file below means
    // something. In the rows for Links and Service the subkey alone has to count as the key being
    // there.
    QVERIFY(options.Load(TOptions::TLoadMode::CreateKey));
    QCOMPARE(Field(options, field), expected);
    QCOMPARE(UserFileText(), before); // the key was there: nothing written
}

void TestOptions::sameBytesAsTheWindow_data()
{
    QTest::addColumn<int>("group");
    // The null array is passed on to SetUserFile(), which then leaves no file behind.
    QTest::addColumn<QByteArray>("store"); // null: no file at all
    QTest::addColumn<int>("skin");

    const QByteArray keyOnly = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n";
    const struct
    {
        const char *name;
        TGroup group;
    } groups[] = {{"window state", WindowState}, {"Options page", OptionsPage},
        {"last languages", LastLanguages}, {"Open dialog", SourceDialog}, {"Save dialog", DestinationDialog}};
    for (const auto &g : groups) {
        QTest::addRow("%s, no store", g.name) << int(g.group) << QByteArray() << 2;
        QTest::addRow("%s, empty key", g.name) << int(g.group) << keyOnly << 2;
        QTest::addRow("%s, written by hand", g.name) << int(g.group) << HandWritten << 2;
    }
    // The hand-written store has a Skin of 7. With no scheme chosen, both ways of saving must
    // leave that value alone.
    QTest::newRow("window state, no scheme chosen") << int(WindowState) << HandWritten << -1;
    QTest::newRow("window state, Blue") << int(WindowState) << keyOnly << 0;
}

// Each group's save leaves the very file that the window's own writes leave.
void TestOptions::sameBytesAsTheWindow()
{
    QFETCH(int, group);
    QFETCH(QByteArray, store);
    QFETCH(int, skin);
    TOptions options = Changed();
    options.skin = skin;

    SetUserFile(store);
    LegacyWrite(TGroup(group), options);
    const QByteArray expected = UserFileText();
    // Makes sure the reference did write something; otherwise two runs that both did nothing would
    // compare equal.
    QVERIFY(expected != store);

    // Goes back to the same starting file, as the result of a save depends on what was there
    // before.
    SetUserFile(store);
    QString error;
    QVERIFY2(Save(TGroup(group), options, &error), qPrintable(error));
    QCOMPARE(UserFileText(), expected);
}

void TestOptions::loadCreatesKeyOnlyWhenAsked()
{
    TOptions options;
    QVERIFY(options.Load(TOptions::TLoadMode::ReadOnly));
    QVERIFY(!QFile::exists(UserFile()));

    QVERIFY(options.Load(TOptions::TLoadMode::CreateKey));
    // Kept aside so that it can be compared with the file that opening the key directly makes,
    // after the store is cleared.
    const QByteArray created = UserFileText();
    SetUserFile(QByteArray());
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true)); // as the window's start-up opened it
    }
    QCOMPARE(created, UserFileText());

    // A subkey alone means the key is there: nothing to create.
    SetUserFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory\\Service]\n"
                "\"TimeoutMs\"=dword:00000064\n");
    const QByteArray before = UserFileText();
    QVERIFY(options.Load(TOptions::TLoadMode::CreateKey));
    QCOMPARE(UserFileText(), before);
    // Hex 64 is 100, which shows that the subkey was really read as well as left unwritten.
    QCOMPARE(options.service.TimeoutMs, 100);
}

// A load that cannot create the key must fail before it touches the record, so the caller keeps
// its current options and not a half-filled set.
void TestOptions::loadFailureKeepsOptions()
{
    BlockStore();
    TOptions options = Changed();
    QString error;
    QVERIFY(!options.Load(TOptions::TLoadMode::CreateKey, &error));
    QVERIFY(error.contains(SettingsKeyPath));
    for (const QString &field : StoredFields)
        QVERIFY2(Field(options, field) == Field(Changed(), field), qPrintable(field));
    // Reading alone does not need the key.
    QVERIFY(options.Load(TOptions::TLoadMode::ReadOnly));
    // Was true in Changed(): the read-only load succeeds on the blocked store and gives defaults,
    // as for an empty one.
    QCOMPARE(options.watch, false);
}

void TestOptions::saveFailureIsReported_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");

    // The message names the first value of the group, then the reason.
    QTest::newRow("window state") << int(WindowState) << int(StoreBlocked)
                                  << u"Failed to set data for 'Watch': "_s;
    QTest::newRow("Options page") << int(OptionsPage) << int(StoreBlocked)
                                  << u"Failed to set data for 'MinClose': "_s;
    QTest::newRow("last languages") << int(LastLanguages) << int(StoreBlocked)
                                    << u"Failed to set data for 'LastSrc': "_s;
    QTest::newRow("Open dialog") << int(SourceDialog) << int(StoreBlocked)
                                 << u"Failed to set data for 'SrcDir': "_s;
    QTest::newRow("Save dialog") << int(DestinationDialog) << int(StoreBlocked)
                                 << u"Failed to set data for 'DstDir': "_s;
    // The text expected in the refused rows ends at the quote, so the reason that follows is left
    // open.
    QTest::newRow("window state, write refused")
        << int(WindowState) << int(WriteRefused) << u"Failed to set data for 'Watch'"_s;
    QTest::newRow("Options page, write refused")
        << int(OptionsPage) << int(WriteRefused) << u"Failed to set data for 'MinClose'"_s;
    QTest::newRow("Save dialog, write refused")
        << int(DestinationDialog) << int(WriteRefused) << u"Failed to set data for 'DstDir'"_s;
    QTest::newRow("last languages, write throws") << int(LastLanguages) << int(WriteThrows) << u"power cut"_s;
}

// A store that cannot be written gives false and a message, never an
// exception.
void TestOptions::saveFailureIsReported()
{
    QFETCH(int, group);
    QFETCH(int, failure);
    QFETCH(QString, message);
    const QByteArray keyOnly = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n";
    if (failure == StoreBlocked) {
        BlockStore();
    } else if (failure == WriteRefused) {
        SetUserFile(keyOnly);
        // The store's file turns into a folder just before it is replaced.
        const QString file = UserFile();
        // The path is captured by value because the hook runs after this block, and the local
        // string with it, has ended.
        TRegistry::SetBeforeReplaceHook([file] {
            QFile::remove(file);
            QDir().mkdir(file);
        });
    } else {
        SetUserFile(keyOnly);
        TRegistry::SetBeforeReplaceHook([] { throw std::runtime_error("power cut"); });
    }
    QString error;
    // Starts as true so that the check below depends on what the save returned.
    bool saved = true;
    try {
        saved = Save(TGroup(group), Changed(), &error);
    } catch (...) {
        QFAIL("a save threw");
    }
    QVERIFY(!saved);
    // The first two kinds of failure are recognised by how the message begins. For the throwing
    // hook the table holds the exception's own text, which may come at the end.
    QVERIFY2(error.startsWith(message) || error.endsWith(message), qPrintable(error));
    if (failure == StoreBlocked)
        QVERIFY2(error.endsWith(u"Quillory is not a folder"_s), qPrintable(error));
}

void TestOptions::windowStateIsOneWrite_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<bool>("bounds");
    // The bounds column decides whether the record gets a window rectangle; the last row covers a
    // save without one.
    QTest::newRow("no store, bounds") << QByteArray() << true;
    QTest::newRow("written by hand, bounds") << HandWritten << true;
    QTest::newRow("written by hand, no bounds") << HandWritten << false;
}

// The values of the settings key and of its Window subkey go out in one
// replace of the file; saving the same again writes nothing.
void TestOptions::windowStateIsOneWrite()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, bounds);
    SetUserFile(store);
    TOptions options;
    QVERIFY(options.Load());
    options.watch = true;
    if (bounds)
        options.windowBounds = QRect(20, 30, 640, 480);
    options.windowMaximized = true;
    int writes = 0;
    // The hook runs once before each replace of the file, so counting its calls counts the writes.
    TRegistry::SetBeforeReplaceHook([&writes] { ++writes; });
    QString error;
    QVERIFY2(options.SaveWindowState(&error), qPrintable(error));
    QCOMPARE(writes, 1);
    QVERIFY2(options.SaveWindowState(&error), qPrintable(error));
    // Still 1: the second save finds its values already stored and does not replace the file.
    QCOMPARE(writes, 1);

    TOptions read;
    QVERIFY(read.Load());
    QCOMPARE(read.watch, true);
    // The hand-written store has no Window subkey, so without bounds nothing may come back, even
    // though windowMaximized was set.
    QCOMPARE(read.windowBounds, bounds ? std::optional<QRect>(QRect(20, 30, 640, 480)) : std::nullopt);
}

// A save killed at any moment leaves the file it found or the one it
// writes, never one in between: a store made large by other keys, so that
// the kills fall inside the save, and the save done by another process
// killed at a random point, many times.
void TestOptions::killedSaveLeavesOldOrNew()
{
    const QString helper = qEnvironmentVariable("QUILLORY_STORE_HELPER");
    if (helper.isEmpty())
        QSKIP("QUILLORY_STORE_HELPER names the store helper");
    QByteArray old = "REGEDIT4\n";
    const QByteArray text(96, 'x');
    // Each key adds about 1,120 bytes, so reaching 2 MiB takes some 1,870 keys.
    for (int k = 0; old.size() < 2 * 1024 * 1024; ++k) {
        old += "\n[HKEY_CURRENT_USER\\Software\\Other\\Key" + QByteArray::number(k) + "]\n";
        for (int v = 0; v < 10; ++v)
            old += "\"Value" + QByteArray::number(v) + "\"=\"" + text + "\"\n";
    }
    old += "\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n\"Watch\"=dword:00000000\n"
           "\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory\\Window]\n\"Left\"=dword:00000001\n"
           "\"Top\"=dword:00000001\n\"Width\"=dword:00000200\n\"Height\"=dword:00000200\n";
    // The first number is the new left edge. It differs from the 1 in the old file, so the old and
    // new files can be told apart.
    const QStringList args {u"save-window"_s, u"40"_s, u"50"_s, u"700"_s, u"600"_s};
    const auto reset = [&] {
        // Removes the whole folder and not just user.reg, so that nothing a killed save left
        // beside it can affect the next round.
        QVERIFY(QDir(StoreFolder()).removeRecursively());
        SetUserFile(old);
    };
    // Runs the helper to its end or to its kill. A negative time means that it is not killed.
    const auto run = [&](int killAfterMs) {
        QProcess save;
        save.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Set up before the start so that the finished signal cannot be missed, however soon the
        // process ends.
        QSignalSpy finished(&save, &QProcess::finished);
        save.start(helper, args);
        QTimer killer;
        killer.setSingleShot(true);
        connect(&killer, &QTimer::timeout, &save, [&save] {
            // The process id is 0 when no process is running, and kill() with 0 would signal the
            // test's own process group.
            if (save.processId() > 0)
                ::kill(pid_t(save.processId()), SIGKILL);
        });
        if (killAfterMs >= 0)
            killer.start(killAfterMs);
        // Waiting on the spy runs an event loop, which the killer timer needs in order to fire.
        // The minute is a limit for a helper that hangs.
        QVERIFY(finished.wait(60000));
    };

    // Once whole, to learn the new file and how long the save takes.
    reset();
    QElapsedTimer whole;
    whole.start();
    run(-1);
    // Includes starting the process, so some of the random kills fall before the save begins.
    const int wholeMs = int(whole.elapsed());
    const QByteArray written = UserFileText();
    QVERIFY(written != old);
    // Hex 28 is 40, the left edge passed to the helper; this confirms that the reference run
    // really saved.
    QVERIFY(written.contains("\"Left\"=dword:00000028"));

    int oldLeft = 0;
    int newLeft = 0;
    for (int round = 0; round < 50; ++round) {
        reset();
        // The upper limit of bounded() is exclusive, so one is added. A whole run of 80 ms gives
        // kills from 0 to 80 ms, and the range is not empty even if the run measured 0.
        const int at = int(QRandomGenerator::global()->bounded(wholeMs + 1));
        run(at);
        const QByteArray left = UserFileText();
        if (left == old)
            ++oldLeft;
        else if (left == written)
            ++newLeft;
        else
            QFAIL(qPrintable(u"killed after %1 ms, the store is neither the old nor the new file"_s.arg(at)));
    }
    // The split depends on timing, so it is reported and not checked. If one count is 0, the kills
    // hardly tested the moment of the replace.
    qInfo("%d kills left the old file, %d the new one", oldLeft, newLeft);
}

// A core application is enough: the tests need an event loop for the process and the timer but no
// display.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_Options.moc"
