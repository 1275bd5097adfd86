/*
 * Writes damaged, oddly encoded or write-protected settings files into a temporary configuration
 * folder and checks what TOptions loads from them and what a save leaves on disk. damagedStore()
 * takes each row through a load, a change of one setting, a save and a second load.
 * killedSavesLeaveWholeStates() forks a child that saves twice, kills it at a random moment and
 * reads the file it left. The slots share the temporary folder in FDir, which init() makes anew
 * for each row, with XDG_CONFIG_HOME pointing at it.
 */
#include "options/Options.h"
#include "options/Registry.h"
#include "options/StoreEvents.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How the store's place is kept from being written.
enum TPlace
{
    Writable,
    ReadOnlyFile,
    // The file itself stays writable here, but no new file can be made beside it.
    ReadOnlyFolder,
    FolderInPlace,
};

const QByteArray Header = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n";

// Writes the byte order mark FF FE, then each UTF-16 unit with its low byte first: U+0161 becomes
// 61 01.
QByteArray Utf16Export(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Lets a data row name the option it checks. An unset srcDir gives an invalid QVariant, and an
// unknown name aborts the run, so a new name in a row needs a branch here.
QVariant Field(const TOptions &o, const QString &name)
{
    if (name == u"watch"_s)
        return o.watch;
    if (name == u"autoCopy"_s)
        return o.autoCopy;
    if (name == u"backup"_s)
        return o.backup;
    if (name == u"hotkeyShow"_s)
        return o.hotkeyShow;
    if (name == u"lastSource"_s)
        return o.lastSource;
    if (name == u"srcDir"_s)
        return o.srcDir ? QVariant(*o.srcDir) : QVariant();
    qFatal("no field %s", qPrintable(name));
}

// Gives the file type and permission bits together, or 0 when the path cannot be examined.
mode_t Mode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

// A settings store damaged in the ways files get damaged costs the damaged
// values only, is kept aside before a save drops what could not be read, and
// a store that may not be written is left as it is.
class TestDamagedStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void damagedStore_data();
    void damagedStore();
    void killedSavesLeaveWholeStates();

private:
    QString Folder() const { return FDir->filePath(u"Quillory"_s); }
    QString UserFile() const { return Folder() + u"/user.reg"_s; }
    QByteArray UserFileText() const
    {
        QFile file(UserFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList Copies() const { return QDir(Folder()).entryList({u"user.reg.damaged-*"_s}, QDir::Files); }

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestDamagedStore::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->path()));
    // The result is dropped on purpose: a notice left from an earlier row would upset the count in
    // damagedStore().
    TOptions::TakeDamagedCopies();
}

void TestDamagedStore::cleanup()
{
    // The read-only folder row took the write permission away; without it the files inside could
    // not be deleted with the temporary folder.
    QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FDir.reset();
}

void TestDamagedStore::damagedStore_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("place");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<int>("unreadLines");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    // A line the file still holds after the program saved its state.
    QTest::addColumn<QByteArray>("keptLine");

    const QStringList none;
    // hex(4) spells out a DWORD byte by byte, and one byte is too short for it. The value is
    // ignored and the default 0 used, but the line was readable, so it counts as no unread line
    // and stays in the file after the save.
    QTest::newRow("number of the wrong size")
        << Header + "\"LastSrc\"=hex(4):03\n\"Watch\"=dword:00000001\n"
        << int(Writable) << QStringList {u"LastSrc"_s} << 0 << u"lastSource"_s << QVariant(0)
        << QByteArray("\"LastSrc\"=hex(4):03");
    QTest::newRow("number of the wrong type")
        << Header + "\"LastSrc\"=\"two\"\n"
        << int(Writable) << QStringList {u"LastSrc"_s} << 0 << u"lastSource"_s << QVariant(0)
        << QByteArray("\"LastSrc\"=\"two\"");
    // Watch falls back to its default while CopyBack, after it, is still read as true. The save
    // must not replace the bad Watch line with that default.
    QTest::newRow("flag of the wrong type, the others kept")
        << Header + "\"Watch\"=\"yes\"\n\"CopyBack\"=dword:00000001\n\"Backup\"=dword:00000001\n"
        << int(Writable) << QStringList {u"Watch"_s} << 0 << u"autoCopy"_s << QVariant(true)
        << QByteArray("\"Watch\"=\"yes\"");
    QTest::newRow("flag of the wrong size") << Header + "\"Backup\"=hex(4):01,00\n"
                                            << int(Writable) << QStringList {u"Backup"_s} << 0 << u"backup"_s
                                            << QVariant(false) << QByteArray("\"Backup\"=hex(4):01,00");
    QTest::newRow("text of the wrong type")
        << Header + "\"HotKeyShow\"=dword:00000001\n"
        << int(Writable) << QStringList {u"HotKeyShow"_s} << 0 << u"hotkeyShow"_s << QVariant(u"None"_s)
        << QByteArray("\"HotKeyShow\"=dword:00000001");
    // The first and last lines after the header are the two unread ones; the good line between
    // them must still give 2.
    QTest::newRow("garbage") << Header + "\x01\x02garbage\xff\n\"LastSrc\"=dword:00000002\n{]\n"
                             << int(Writable) << none << 2 << u"lastSource"_s << QVariant(2)
                             << QByteArray("\"LastSrc\"=dword:00000002");
    // The file ends inside a value: the cut Watch line is the one unread line, and the LastSrc
    // before it survives.
    QTest::newRow("truncated") << Header + "\"LastSrc\"=dword:00000004\n\"Watch\"=dwo" << int(Writable)
                               << none << 1 << u"lastSource"_s << QVariant(4)
                               << QByteArray("\"LastSrc\"=dword:00000004");
    // Nothing is lost in reading, so no copy is kept, though the save turns the file into UTF-8:
    // the two bytes FC 00 become C3 BC.
    QTest::newRow("UTF-16 export of the registry editor")
        << Utf16Export(u"Windows Registry Editor Version 5.00\r\n\r\n"
                       u"[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\r\n"
                       u"\"SrcDir\"=\"/home/z\u00fc\u0161/\"\r\n\"LastSrc\"=dword:00000005\r\n"_s)
        << int(Writable) << none << 0 << u"srcDir"_s << QVariant(u"/home/z\u00fc\u0161/"_s)
        << QByteArray("\"SrcDir\"=\"/home/z\xc3\xbc\xc5\xa1/\"");
    // The byte E9 followed by a plain r is not valid UTF-8, so the text has to be read by the code
    // page. The save writes it as C3 A9.
    QTest::newRow("8-bit text in the ANSI code page")
        << Header + "\"SrcDir\"=\"/home/j\xe9r\xf4me/\"\n"
        << int(Writable) << none << 0 << u"srcDir"_s << QVariant(u"/home/j\u00e9r\u00f4me/"_s)
        << QByteArray("\"SrcDir\"=\"/home/j\xc3\xa9r\xc3\xb4me/\"");
    QTest::newRow("read-only file") << Header + "\"LastSrc\"=dword:00000002\n"
                                    << int(ReadOnlyFile) << none << 0 << u"lastSource"_s << QVariant(2)
                                    << QByteArray();
    // The last column is empty in the rows that cannot be written, as damagedStore() returns
    // before it looks at it.
    QTest::newRow("read-only folder")
        << Header + "\"LastSrc\"=dword:00000002\n"
        << int(ReadOnlyFolder) << none << 0 << u"lastSource"_s << QVariant(2) << QByteArray();
    QTest::newRow("a folder in its place")
        << QByteArray() << int(FolderInPlace) << none << 0 << u"lastSource"_s << QVariant(0) << QByteArray();
}

void TestDamagedStore::damagedStore()
{
    QFETCH(QByteArray, file);
    QFETCH(int, place);
    QFETCH(QStringList, ignored);
    QFETCH(int, unreadLines);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, keptLine);

    QVERIFY(QDir().mkpath(Folder()));
    if (place == FolderInPlace) {
        QVERIFY(QDir().mkpath(UserFile()));
    } else {
        QFile out(UserFile());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    // Root writes whatever the mode says: the program goes by the mode bits.
    if (place == ReadOnlyFile)
        QVERIFY(QFile::setPermissions(UserFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The execute bit stays, because without it the file inside could not be opened for reading
    // either.
    if (place == ReadOnlyFolder)
        QVERIFY(QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Taken before the load, so that a change of mode by either the load or the save shows up
    // below.
    const mode_t fileMode = Mode(UserFile());
    const mode_t folderMode = Mode(Folder());

    // Without a file the settings key cannot be made: the defaults stay.
    TOptions options;
    QCOMPARE(options.Load(TOptions::TLoadMode::CreateKey), place != FolderInPlace);
    QCOMPARE(options.ignoredValues, ignored);
    QCOMPARE(options.unreadLines, unreadLines);
    QCOMPARE(Field(options, field), value);
    // The load already finds out that the store cannot be written and keeps the reason, before any
    // save is tried.
    QCOMPARE(options.saveRefusal.isEmpty(), place == Writable);

    // The user changes the destination language only; the window saves its
    // state at quit.
    options.lastDestination = 9;
    QSignalSpy kept(&TStoreEvents::Instance(), &TStoreEvents::damagedCopyKept);
    QString error;
    // The second save runs only if the first succeeded, so after a refusal the error text comes
    // from the first one.
    const bool saved = options.SaveLastLanguages(&error) && options.SaveWindowState(&error);
    if (place != Writable) {
        QVERIFY(!saved);
        QVERIFY2(error.endsWith(options.saveRefusal), qPrintable(error));
        if (place != FolderInPlace)
            QCOMPARE(UserFileText(), file);
        QCOMPARE(Mode(UserFile()), fileMode);
        QCOMPARE(Mode(Folder()), folderMode);
        QVERIFY(Copies().isEmpty());
        QVERIFY(TOptions::TakeDamagedCopies().isEmpty());
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    const QByteArray now = UserFileText();
    QVERIFY(now.contains("\"LastDst\"=dword:00000009\n"));
    // The added newline makes the match reach the end of the line, so a line with something
    // appended would not pass.
    QVERIFY2(now.contains(QByteArray(keptLine + '\n')), now.constData());
    QCOMPARE(Mode(UserFile()), fileMode);

    const QStringList copies = Copies();
    // Only unread lines call for a copy. An ignored value stays in the file, so the save loses
    // nothing by it.
    QCOMPARE(copies.size(), unreadLines > 0 ? 1 : 0);
    const QStringList notices = TOptions::TakeDamagedCopies();
    QCOMPARE(notices.size(), copies.size());
    // The store says so as it keeps the copy.
    QCOMPARE(kept.size(), copies.size());
    if (!kept.isEmpty())
        QCOMPARE(kept.first().first().toString(), notices.first());
    if (!copies.isEmpty()) {
        QFile copy(Folder() + u'/' + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy holds the original bytes, unread lines included.
        QCOMPARE(copy.readAll(), file);
        QVERIFY(notices.first().contains(copies.first()));
    }

    // What was read as absent stays so at the next start, until it is set.
    TOptions again;
    QVERIFY(again.Load());
    // The ignored lines are still in the file and are reported again, whereas the unread ones went
    // with the save, so their count is now 0.
    QCOMPARE(again.ignoredValues, ignored);
    QCOMPARE(again.lastDestination, 9);
    QCOMPARE(again.unreadLines, 0);
}

// Saves killed at any point leave the store as it was, as after the first
// save, or as after both: never a mix of them, and no temporary file at the
// next start.
void TestDamagedStore::killedSavesLeaveWholeStates()
{
    QVERIFY(QDir().mkpath(Folder()));
    const QByteArray start = Header + "\"Watch\"=dword:00000000\n\"MinClose\"=dword:00000000\n";
    // What a save killed between writing and renaming leaves behind.
    QFile orphan(Folder() + u"/user.reg.Ab12Cd"_s);
    // The empty leftover must be gone by the end of the first round, where the folder listing
    // would show it.
    QVERIFY(orphan.open(QIODevice::WriteOnly));
    orphan.close();
    QSet<int> seen;
    // The kill falls anywhere in the time a whole run of the saves takes.
    qint64 runUs = 20000;
    // Round 0 lets the child finish and measures it; the other 60 kill it. Each round starts from
    // the same file, so the states of different rounds do not mix.
    for (int round = 0; round < 61; ++round) {
        {
            QFile out(UserFile());
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(start);
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child does two saves in a fixed order, the window state and then the options page.
        // It leaves through _exit(), which skips the destructors and exit handlers inherited from
        // the test, such as the removal of the temporary folder.
        if (child == 0) {
            TOptions options;
            options.Load(TOptions::TLoadMode::CreateKey);
            options.watch = options.autoCopy = options.backup = true;
            options.skin = 3;
            options.SaveWindowState();
            options.minClose = true;
            options.hotkeyShow = u"Ctrl + Q"_s;
            options.SaveOptionsPage();
            ::_exit(0);
        }
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        if (round == 0) {
            ::waitpid(child, &status, 0);
            // Nanoseconds divided by 1000 give microseconds. The floor of 1000 keeps the range for
            // the random wait above zero, however fast the run was.
            runUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
        } else {
            ::usleep(useconds_t(QRandomGenerator::global()->bounded(runUs)));
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }

        TOptions after;
        QVERIFY(after.Load());
        QCOMPARE(after.unreadLines, 0);
        // watch stands for the whole first save: the three fields checked next were set with it
        // and must be all new or all old.
        const bool window = after.watch;
        QCOMPARE(after.autoCopy, window);
        QCOMPARE(after.backup, window);
        QCOMPARE(after.skin, window ? 3 : 0);
        const bool page = after.minClose;
        QCOMPARE(after.hotkeyShow, page ? u"Ctrl + Q"_s : u"None"_s);
        // The second save follows the first, so its values without those of the first would be a
        // mix.
        QVERIFY(window || !page);
        // The sum is 0 for the starting state, 1 after the first save and 2 after both.
        seen.insert(int(window) + int(page));
        // The pattern does not match user.reg itself. A lock file may remain after a kill;
        // anything else would be a leftover of a save.
        const QStringList left = QDir(Folder()).entryList({u"user.reg.*"_s}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty() || left == QStringList {u"user.reg.lock"_s}, qPrintable(left.join(u' ')));
    }
    // The number is reported, not checked, since random kills need not hit all three states.
    qInfo("states seen: %d of 3 (a whole run takes %lld us)", int(seen.size()), runUs);
}

QTEST_GUILESS_MAIN(TestDamagedStore)
#include "tst_DamagedStore.moc"
