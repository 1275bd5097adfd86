/*
 * Checks the history database, its translation memory, TMX and CSV exchange, and the THistory
 * object that answers by signals. Most tests open a THistoryDatabase on a fresh file, write
 * through it and read back by search, by id or by memory lookup. Others prepare a damaged or newer
 * file first, or let a helper program write to the file while it is killed or has a rival. A plain
 * SQLite connection checks what the database class itself does not report. Every test row gets its
 * own directory, so no order between the tests is needed.
 */
#include "history/History.h"
#include "history/HistoryDatabase.h"
#include "history/Memory.h"
#include "history/Tmx.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The Id is not set here: Record fills it in on the entry it is handed, which is why tests keep
// their entries in named variables before recording them.
THistoryEntry Entry(const QString &source, const QString &translation, const QString &src = u"en"_s,
    const QString &dst = u"de"_s)
{
    THistoryEntry entry;
    entry.SrcCode = src;
    entry.DstCode = dst;
    entry.Engine = u"web"_s;
    entry.Source = source;
    entry.Translation = translation;
    return entry;
}

QStringList Sources(const QList<THistoryEntry> &entries)
{
    QStringList sources;
    for (const THistoryEntry &entry : entries)
        sources.append(entry.Source);
    return sources;
}

// The language lookup handed to ReadTmx. It ignores case but returns the spelling of the list, so
// "zh-cn" gives "zh-CN"; an unknown code gives an empty string, on which ReadTmx refuses the file.
QString KnownLanguage(const QString &code)
{
    static const QStringList known {u"en"_s, u"de"_s, u"fr"_s, u"es"_s, u"zh-CN"_s};
    for (const QString &language : known)
        if (language.compare(code, Qt::CaseInsensitive) == 0)
            return language;
    return QString();
}

// The directory is a string literal defined by the build, so the tests find their data from any
// working directory.
QString TmxFile(const QString &name)
{
    return QStringLiteral(QUILLORY_TEST_DATA) + u"/tmx/"_s + name;
}

// The ids a helper said it committed, from its output.
QList<qint64> Committed(const QByteArray &output)
{
    // Reads one decimal id per line: "5\n6\n" gives 5 and 6, and the empty piece after the last
    // newline is passed over.
    QList<qint64> ids;
    for (const QByteArray &line : output.split('\n'))
        if (line.endsWith('\0') == false && !line.isEmpty())
            ids.append(line.toLongLong());
    return ids;
}

} // namespace

class TestHistoryDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void search_data();
    void search();
    void fileIsTheOwners();
    void schemaVersion();
    void newerSchemaRefused();
    void damagedFile_data();
    void damagedFile();
    void boundedEntries();
    void deleteOneAndAll();
    void memory_data();
    void memory();
    void killLoop();
    void twoWriters();
    void fullDisk();
    void tmxRoundTrip();
    void tmxRefused_data();
    void tmxRefused();
    void tmxOtherTool();
    void csvHeader();
    void threadAnswersBySignal();
    void threadSaysDamaged();

private:
    // Owns the directory of the current row; replacing it removes the former one with its files.
    std::unique_ptr<QTemporaryDir> FDir;
    // The Quillory subdirectory does not exist at first. Open has to create it, while tests that
    // write the file themselves must call mkpath before.
    QString FileName() const { return FDir->filePath(u"Quillory/history.sqlite"_s); }
};

// Qt Test calls this before every test function and again for each data row, so nothing recorded
// in one row is seen by the next.
void TestHistoryDatabase::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestHistoryDatabase::search_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("sources");
    // The entries are recorded as wine, tree, house, so newest first is the reverse of that.
    QTest::newRow("all, newest first")
        << QString() << QStringList {u"the red house"_s, u"a green tree"_s, u"red wine"_s};
    QTest::newRow("a word of the source") << u"red"_s << QStringList {u"the red house"_s, u"red wine"_s};
    QTest::newRow("a word of the translation") << u"Baum"_s << QStringList {u"a green tree"_s};
    QTest::newRow("all words needed") << u"red house"_s << QStringList {u"the red house"_s};
    QTest::newRow("the start of a word, as typed") << u"gre"_s << QStringList {u"a green tree"_s};
    QTest::newRow("no case") << u"WINE"_s << QStringList {u"red wine"_s};
    // The quote and the star have a meaning in SQLite's full-text query syntax, where a lone quote
    // is an error. Typed by a user they must neither fail nor change the search, so this gives the
    // same as "red".
    QTest::newRow("punctuation passed over")
        << u"\"red*"_s << QStringList {u"the red house"_s, u"red wine"_s};
    QTest::newRow("no match") << u"blue"_s << QStringList {};
}

void TestHistoryDatabase::search()
{
    QFETCH(QString, words);
    QFETCH(QStringList, sources);
    THistoryDatabase db;
    QVERIFY2(db.Open(FileName()), qPrintable(db.Error()));
    // Copied out of the list because Record changes the entry, and the elements of an initializer
    // list are const.
    for (THistoryEntry entry : {Entry(u"red wine"_s, u"Rotwein"_s),
             Entry(u"a green tree"_s, u"ein grüner Baum"_s), Entry(u"the red house"_s, u"das rote Haus"_s)})
        QVERIFY2(db.Record(entry), qPrintable(db.Error()));
    QCOMPARE(Sources(db.Search(words)), sources);
}

void TestHistoryDatabase::fileIsTheOwners()
{
    THistoryDatabase db;
    QVERIFY2(db.Open(FileName()), qPrintable(db.Error()));
    THistoryEntry entry = Entry(u"a"_s, u"b"_s);
    QVERIFY(db.Record(entry));
    // The -wal file holds entries too, so it must be as private as the main file. SQLite normally
    // removes it when the last connection closes, so it is checked while db is still open.
    for (const QString &name : QStringList {FileName(), FileName() + u"-wal"_s}) {
        QVERIFY2(QFileInfo::exists(name), qPrintable(name));
        const QFileDevice::Permissions permissions = QFileInfo(name).permissions();
        QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The low byte of Qt's permission flags holds the bits for group and others; those of the
        // owner lie above it.
        QCOMPARE(permissions & 0x00ff, 0); // nothing for the group and others
    }
    QSqlDatabase check = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
    check.setDatabaseName(FileName());
    QVERIFY(check.open());
    {
        // The query lives in a block of its own, since it must be gone before its connection is
        // removed. The journal mode is stored in the file, so this second connection sees what
        // THistoryDatabase set.
        QSqlQuery query(check);
        QVERIFY(query.exec(u"PRAGMA journal_mode"_s) && query.next());
        QCOMPARE(query.value(0).toString(), u"wal"_s);
    }
    check.close();
    // Lets go of the last handle; removeDatabase would otherwise warn that the connection is still
    // in use.
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_s);
}

void TestHistoryDatabase::schemaVersion()
{
    THistoryDatabase db;
    QVERIFY(db.Open(FileName()));
    db.Close();
    QSqlDatabase check = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
    check.setDatabaseName(FileName());
    QVERIFY(check.open());
    {
        QSqlQuery query(check);
        QVERIFY(query.exec(u"PRAGMA user_version"_s) && query.next());
        // The version is kept in SQLite's user_version field, which is 0 in a new file, so a match
        // shows that Open wrote it.
        QCOMPARE(query.value(0).toInt(), THistoryDatabase::SchemaVersion);
    }
    check.close();
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_s);
    // Opened again, nothing is migrated twice.
    QVERIFY2(db.Open(FileName()), qPrintable(db.Error()));
}

void TestHistoryDatabase::newerSchemaRefused()
{
    // SQLite creates a missing file but not a missing directory.
    QDir().mkpath(QFileInfo(FileName()).absolutePath());
    {
        QSqlDatabase make = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"make"_s);
        make.setDatabaseName(FileName());
        QVERIFY(make.open());
        // 99 stands for a schema later than this program knows and must stay above SchemaVersion.
        // Setting it also makes SQLite write the file, which is otherwise still empty.
        QSqlQuery(make).exec(u"PRAGMA user_version = 99"_s);
        make.close();
    }
    QSqlDatabase::removeDatabase(u"make"_s);
    THistoryDatabase db;
    // Refusal is not the same as damage: Open fails and gives a reason, and neither moves the file
    // aside nor starts a new one.
    QVERIFY(!db.Open(FileName()));
    QVERIFY2(db.Error().contains(u"newer"_s), qPrintable(db.Error()));
    // A newer program's file is left as it is.
    QVERIFY(db.DamagedCopy().isEmpty());
    QVERIFY(QFileInfo::exists(FileName()));
}

void TestHistoryDatabase::damagedFile_data()
{
    // Two kinds of damage: a file that does not even begin like a database, and one that does but
    // has unusable content, so that looking at the first bytes is not enough.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no database") << QByteArray("This is no database at all, only some text.\n").repeated(100);
    // A valid header followed by pages of noise.
    QByteArray header("SQLite format 3\0", 16);
    header += QByteArray::fromHex(
        "100001010040202000000002000000020000000000000000000000010000000400000000000000000"
        "000000100000000000000000000000000000000000000000000000000000000000000000000");
    // Filled up with zeros to 100 bytes, the length of an SQLite file header, so the noise starts
    // right behind it.
    header.resize(100, '\0');
    QByteArray noise;
    // The noise differs from run to run; the outcome must not depend on its bytes.
    for (int i = 0; i < 8192; ++i)
        noise.append(char(QRandomGenerator::global()->bounded(256)));
    QTest::newRow("pages of noise") << header + noise;
}

void TestHistoryDatabase::damagedFile()
{
    QFETCH(QByteArray, content);
    QDir().mkpath(QFileInfo(FileName()).absolutePath());
    QFile file(FileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    THistoryDatabase db;
    // Open succeeds despite the damage: the old file is kept under another name and an empty
    // database takes its place.
    QVERIFY2(db.Open(FileName()), qPrintable(db.Error()));
    QVERIFY(!db.DamagedCopy().isEmpty());
    QVERIFY2(QFileInfo(db.DamagedCopy()).fileName().startsWith(u"history.sqlite.damaged-20"_s),
        qPrintable(db.DamagedCopy()));
    QFile copy(db.DamagedCopy());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy must equal the damaged file byte for byte, so that something may still be rescued
    // from it.
    QCOMPARE(copy.readAll(), content);
    THistoryEntry entry = Entry(u"after"_s, u"danach"_s);
    QVERIFY2(db.Record(entry), qPrintable(db.Error()));
    QCOMPARE(Sources(db.Search(QString())), QStringList {u"after"_s});
    QCOMPARE(db.IntegrityCheck(), u"ok"_s);
}

// Old entries are trimmed in batches and not one by one, so the count may pass the limit by up to
// TrimBatch before it drops again.
void TestHistoryDatabase::boundedEntries()
{
    THistoryDatabase db;
    QVERIFY(db.Open(FileName()));
    db.SetMaxEntries(50);
    for (int i = 0; i < 200; ++i) {
        THistoryEntry entry = Entry(u"entry %1"_s.arg(i), u"Eintrag %1"_s.arg(i));
        QVERIFY(db.Record(entry));
        // Checked after every write, as the bound has to hold at any time and not only at the end.
        QVERIFY(db.EntryCount() <= 50 + db.TrimBatch());
    }
    const QList<THistoryEntry> kept = db.Search(QString());
    QCOMPARE(kept.size(), db.EntryCount());
    QVERIFY(kept.size() >= 50);
    // The newest stay, the oldest went.
    QCOMPARE(kept.first().Source, u"entry 199"_s);
    // Entries are numbered 0 to 199 and the kept ones are the last in a row. With 60 kept they
    // would be 140 to 199, and the oldest is 200 - 60 = 140.
    QCOMPARE(kept.last().Source, u"entry %1"_s.arg(200 - kept.size()));
    // The full-text index went with them.
    QVERIFY(db.Search(u"entry"_s).size() == kept.size());
    QCOMPARE(db.IntegrityCheck(), u"ok"_s);
}

void TestHistoryDatabase::deleteOneAndAll()
{
    THistoryDatabase db;
    QVERIFY(db.Open(FileName()));
    THistoryEntry one = Entry(u"one"_s, u"eins"_s);
    THistoryEntry two = Entry(u"two"_s, u"zwei"_s);
    QVERIFY(db.Record(one) && db.Record(two));
    // The same words go into the memory as well, so that DeleteAll can be seen to clear both
    // stores.
    QVERIFY(db.Remember(u"en"_s, u"de"_s, u"web"_s, {{u"one"_s, u"eins"_s}}));
    QVERIFY(db.Delete(one.Id));
    QCOMPARE(Sources(db.Search(QString())), QStringList {u"two"_s});
    // The word must be gone from the full-text index too, not only from the list of entries.
    QVERIFY(db.Search(u"one"_s).isEmpty());
    QVERIFY(db.DeleteAll());
    QVERIFY(db.Search(QString()).isEmpty());
    QCOMPARE(db.MemoryCount(), 0);
    QVERIFY(!db.LookUp(u"en"_s, u"de"_s, u"web"_s, {MemoryQuery(u"one"_s)}).first().Found());
}

// Whole is the answer for a piece remembered as it stands; Lines is the answer put together from
// its single lines when the whole piece is not known.
void TestHistoryDatabase::memory_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("the same piece") << u"en"_s << u"web"_s << u"Good morning\nGood night\n"_s
                                    << u"Guten Morgen\nGute Nacht"_s << QStringList {};
    // Blank lines and spaces at the edges are passed over, and the translations come in the order
    // of the piece asked for, not of the one remembered.
    QTest::newRow("its lines in another piece")
        << u"en"_s << u"web"_s << u"  Good night\n\nGood morning"_s << QString()
        << QStringList {u"Gute Nacht"_s, u"Guten Morgen"_s};
    // One unknown line leaves Lines empty, although "Good night" is known: a piece is answered in
    // full or not at all.
    QTest::newRow("a line not known")
        << u"en"_s << u"web"_s << u"Good night\nGood evening"_s << QString() << QStringList {};
    QTest::newRow("another pair") << u"fr"_s << u"web"_s << u"Good morning\nGood night"_s << QString()
                                  << QStringList {};
    QTest::newRow("another engine") << u"en"_s << u"apertium"_s << u"Good morning\nGood night"_s << QString()
                                    << QStringList {};
}

void TestHistoryDatabase::memory()
{
    QFETCH(QString, src);
    QFETCH(QString, engine);
    QFETCH(QString, piece);
    QFETCH(QString, whole);
    QFETCH(QStringList, lines);
    THistoryDatabase db;
    QVERIFY(db.Open(FileName()));
    // MemoryPairs gives the pairs for the whole text and for its lines, which is what lets the
    // rows with other line orders find an answer.
    QVERIFY(db.Remember(u"en"_s, u"de"_s, u"web"_s,
        MemoryPairs(u"Good morning\nGood night\n"_s, u"Guten Morgen\nGute Nacht\n"_s)));
    const QList<TMemoryAnswer> answers = db.LookUp(src, u"de"_s, engine, {MemoryQuery(piece)});
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().Whole, whole);
    QCOMPARE(answers.first().Lines, lines);
}

// SIGKILL in the middle of writes, round after round: the file stays sound
// and holds every entry a writer said it committed.
void TestHistoryDatabase::killLoop()
{
    const QString helper = qEnvironmentVariable("QUILLORY_HISTORY_HELPER");
    QVERIFY2(QFileInfo::exists(helper), "QUILLORY_HISTORY_HELPER names no program");
    // The value is 0 when the variable is unset or no number, so 200 rounds are run unless a
    // positive count is given.
    const int rounds = qEnvironmentVariableIntValue("QUILLORY_KILL_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QUILLORY_KILL_ROUNDS")
        : 200;
    QList<qint64> committed;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        // The count of 100000 is far more than is written before the kill, so the signal meets a
        // writer that is still at work.
        writer.start(helper, {FileName(), u"100000"_s, u"round%1"_s.arg(round)});
        QByteArray output;
        // Killed after a few commits, at a moment that varies from round to
        // round with the writer's pace.
        const int after = 1 + int(QRandomGenerator::global()->bounded(20));
        // The expression is evaluated again at each try, and each time it adds what has arrived
        // since to output. The wait ends after 1 to 20 lines, or early if the writer stops by
        // itself, which the next check reports as a failure.
        QTRY_VERIFY2_WITH_TIMEOUT((output += writer.readAllStandardOutput()).count('\n') >= after
                || writer.state() == QProcess::NotRunning,
            "the writer said nothing", 20000);
        QVERIFY2(writer.state() != QProcess::NotRunning, writer.readAllStandardError().constData());
        ::kill(pid_t(writer.processId()), SIGKILL);
        // The writer must be dead before the next round starts, and before the rest of its output
        // is read.
        QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 20000);
        // Ids still in the pipe were written before the kill, so they count as committed too.
        output += writer.readAllStandardOutput();
        // A line cut off by the kill was not said in full.
        output.truncate(output.lastIndexOf('\n') + 1);
        // From "7\n8\n12" only 7 and 8 are left here. The 12 could be the start of 123, and the
        // test would then ask for an entry nobody reported.
        committed += Committed(output);
    }
    THistoryDatabase db;
    QVERIFY2(db.Open(FileName()), qPrintable(db.Error()));
    QVERIFY(db.DamagedCopy().isEmpty());
    QCOMPARE(db.IntegrityCheck(), u"ok"_s);
    // Each round waited for at least one line. Without this check an empty list would let the loop
    // below pass without testing anything.
    QVERIFY(committed.size() >= rounds);
    for (const qint64 id : std::as_const(committed))
        QVERIFY2(db.Entry(id).has_value(), qPrintable(u"entry %1 was lost"_s.arg(id)));
    // The index agrees with the entries.
    QCOMPARE(db.Search(u"Zeile"_s).size(), db.EntryCount());
}

// Two programs writing one file at once both get all their entries in.
void TestHistoryDatabase::twoWriters()
{
    const QString helper = qEnvironmentVariable("QUILLORY_HISTORY_HELPER");
    QVERIFY(QFileInfo::exists(helper));
    QDir().mkpath(QFileInfo(FileName()).absolutePath());
    QProcess first;
    QProcess second;
    first.start(helper, {FileName(), u"300"_s, u"first"_s});
    second.start(helper, {FileName(), u"300"_s, u"second"_s});
    // A program that could not be started is also NotRunning, so the counts further down are what
    // proves that both have written.
    QTRY_VERIFY_WITH_TIMEOUT(
        first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning, 120000);
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    THistoryDatabase db;
    QVERIFY(db.Open(FileName()));
    // 300 from each writer. A write given up because the other held the lock would show as a
    // smaller number.
    QCOMPARE(db.EntryCount(), 600);
    QCOMPARE(db.Search(u"first"_s).size(), 300);
    QCOMPARE(db.Search(u"second"_s).size(), 300);
}

// A disk that fills up: the write that does not fit fails with a word on why,
// what was kept stays, and once there is room again writes go on.
void TestHistoryDatabase::fullDisk()
{
    const QString mountPoint = FDir->filePath(u"small"_s);
    QVERIFY(QDir().mkpath(mountPoint));
    // execute gives a nonzero value both when mount fails and when it cannot be started, and
    // either way the test is skipped.
    if (QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=1m"_s, u"tmpfs"_s, mountPoint})
        != 0)
        QSKIP("A small tmpfs cannot be mounted here (mount needs root); the full disk is not tried.");
    // Declared before the files and the database, so it runs after they are closed, as a file
    // system in use cannot be unmounted. It also runs when a failed check leaves the function
    // early.
    const auto unmount = qScopeGuard([&mountPoint] { QProcess::execute(u"umount"_s, {mountPoint}); });
    const QString fileName = mountPoint + u"/history.sqlite"_s;
    // Room that is given back once the disk is full.
    QFile filler(mountPoint + u"/filler"_s);
    // Takes 256 KiB of the 1 MiB before the database gets any, so that removing it later surely
    // makes room.
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QVERIFY(filler.write(QByteArray(256 * 1024, 'f')) == 256 * 1024);
    filler.close();
    THistoryDatabase db;
    QVERIFY2(db.Open(fileName), qPrintable(db.Error()));
    QList<qint64> kept;
    bool full = false;
    // The bound only keeps the loop from running on: at 4000 letters an entry, fewer than 200 fit
    // into the 768 KiB left.
    for (int i = 0; i < 10000 && !full; ++i) {
        THistoryEntry entry = Entry(u"entry %1 "_s.arg(i) + QString(4000, u'x'), u"Eintrag %1"_s.arg(i));
        if (db.Record(entry))
            kept.append(entry.Id);
        else
            full = true;
    }
    QVERIFY2(full, "the disk never filled");
    QVERIFY2(db.Error().contains(u"full"_s, Qt::CaseInsensitive), qPrintable(db.Error()));
    QVERIFY(!kept.isEmpty());
    db.Close();
    // Opened again while the disk is still full. Having no room must not be taken for damage,
    // which would move a sound file aside.
    QVERIFY2(db.Open(fileName), qPrintable(db.Error()));
    QVERIFY(db.DamagedCopy().isEmpty());
    QCOMPARE(db.IntegrityCheck(), u"ok"_s);
    for (const qint64 id : std::as_const(kept))
        QVERIFY(db.Entry(id).has_value());
    // Room again: writes go on.
    QVERIFY(filler.remove());
    THistoryEntry small = Entry(u"small"_s, u"klein"_s);
    QVERIFY2(db.Record(small), qPrintable(db.Error()));
    db.Close();
}

// Exports a history to TMX, has the file checked against the TMX document type, and reads it into
// the memory of a second database.
void TestHistoryDatabase::tmxRoundTrip()
{
    THistoryDatabase db;
    QVERIFY(db.Open(FileName()));
    // The second entry has the characters XML must escape, quotes, a line break and letters
    // outside ASCII. The third runs in another direction, and the last has "auto" for its source
    // language.
    QList<THistoryEntry> entries {Entry(u"Good morning"_s, u"Guten Morgen"_s),
        Entry(
            u"Fish & chips <b>, \"quoted\"\nsecond line"_s, u"Fisch & Pommes <b>, „zitiert“\nzweite Zeile"_s),
        Entry(u"Bonjour"_s, u"Hello"_s, u"fr"_s, u"en"_s), Entry(u"detected"_s, u"erkannt"_s, u"auto"_s)};
    THistoryEntry document;
    document.Kind = TEntryKind::Document;
    document.Name = u"report.html"_s;
    document.Size = 1234;
    entries.append(document);
    QVERIFY(db.RecordAll(entries));

    const QString tmx = FDir->filePath(u"export.tmx"_s);
    QFile out(tmx);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QString error;
    int skipped = 0;
    QVERIFY2(WriteTmx(&out, db.Search(QString()), &error, &skipped), qPrintable(error));
    out.close();
    QCOMPARE(skipped, 2); // the document, and the text whose language was detected

    QProcess xmllint;
    // dtdvalid checks against the given local file, so the document need not name a type itself;
    // noout keeps the parsed text from being printed.
    xmllint.start(u"xmllint"_s, {u"--noout"_s, u"--dtdvalid"_s, TmxFile(u"tmx14.dtd"_s), tmx});
    QTRY_VERIFY_WITH_TIMEOUT(xmllint.state() == QProcess::NotRunning, 60000);
    QVERIFY2(xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0,
        xmllint.readAllStandardError().constData());

    THistoryDatabase other;
    // A database of its own, so that the answers can only come from the file and not from what was
    // recorded above.
    QVERIFY(other.Open(FDir->filePath(u"other/history.sqlite"_s)));
    QFile in(tmx);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QList<THistoryDatabase::TMemoryRow> rows;
    QVERIFY2(ReadTmx(&in, KnownLanguage, &rows, &error), qPrintable(error));
    QVERIFY(other.RememberAll(rows));
    // The answers come in the order of the queries, which is what the indexes below rely on.
    const QList<TMemoryAnswer> answers = other.LookUp(u"en"_s, u"de"_s, u"web"_s,
        {MemoryQuery(u"Good morning"_s), MemoryQuery(u"Fish & chips <b>, \"quoted\"\nsecond line"_s),
            MemoryQuery(u"second line"_s)});
    QCOMPARE(answers[0].Whole, u"Guten Morgen"_s);
    QCOMPARE(answers[1].Whole, u"Fisch & Pommes <b>, „zitiert“\nzweite Zeile"_s);
    // A single line of the two-line text is answered as a Whole, because its lines are remembered
    // as pieces of their own.
    QCOMPARE(answers[2].Whole, u"zweite Zeile"_s);
    QCOMPARE(other.LookUp(u"fr"_s, u"en"_s, u"web"_s, {MemoryQuery(u"Bonjour"_s)}).first().Whole, u"Hello"_s);
}

// The second column is a part of the error message expected, so each file has to be refused for
// its own reason and not for just any.
void TestHistoryDatabase::tmxRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why");
    QTest::newRow("entity expansion") << u"entities.tmx"_s << u"document type declaration"_s;
    QTest::newRow("not well-formed") << u"broken.tmx"_s << u"line 5"_s;
    QTest::newRow("unknown language") << u"unknown-language.tmx"_s << u"qq-zz"_s;
    // A document type file has no TMX content at all; the parser's message names the line where it
    // gave up.
    QTest::newRow("no TMX") << u"tmx14.dtd"_s << u"line"_s;
    // No such file is in the test data; the test makes it when it meets this name.
    QTest::newRow("too large") << u"huge"_s << u"larger than"_s;
}

void TestHistoryDatabase::tmxRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, why);
    QString path = TmxFile(file);
    if (file == u"huge"_s) {
        // Sparse: as large as the bound and a byte, without taking the room.
        path = FDir->filePath(u"huge.tmx"_s);
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused.
        QVERIFY(huge.resize(MaxTmxBytes + 1));
    }
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Starts with one row in the list, so the check at the end shows that a failed read neither
    // adds to it nor clears it.
    QList<THistoryDatabase::TMemoryRow> rows {{u"en"_s, u"de"_s, u"web"_s, {u"kept"_s, u"behalten"_s}}};
    QString error;
    QVERIFY(!ReadTmx(&in, KnownLanguage, &rows, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    // Nothing of it is given.
    QCOMPARE(rows.size(), 1);
}

void TestHistoryDatabase::tmxOtherTool()
{
    QFile in(TmxFile(u"other-tool.tmx"_s));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QList<THistoryDatabase::TMemoryRow> rows;
    QString error;
    QVERIFY2(ReadTmx(&in, KnownLanguage, &rows, &error), qPrintable(error));
    // Compared before the rows are indexed, as a failing QCOMPARE returns and so keeps the lines
    // below from reading past the end.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].SrcCode, u"en"_s);
    QCOMPARE(rows[0].DstCode, u"de"_s);
    QCOMPARE(rows[0].Engine, QString()); // for every engine
    QCOMPARE(rows[1].DstCode, u"fr"_s);
    QCOMPARE(rows[1].Pair.Translation, u"Enregistrer le fichier"_s);
}

void TestHistoryDatabase::csvHeader()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY(WriteCsv(&buffer, {Entry(u"a, \"b\"\nc"_s, u"d"_s)}, &error));
    // Splitting at the newline leaves the carriage return on the header. It is of use for the
    // header only, since the quoted field of the entry contains a newline itself.
    const QList<QByteArray> lines = buffer.data().split('\n');
    QCOMPARE(lines[0], "time,kind,source language,target language,engine,source,translation,name,size\r");
    // A field with a comma, quote or newline is put in quotes and its own quotes are doubled. The
    // expected text starts at the comma after the time, which differs from run to run; the name is
    // empty and the size 0.
    QVERIFY(buffer.data().contains(",text,en,de,web,\"a, \"\"b\"\"\nc\",d,,0\r\n"));
}

void TestHistoryDatabase::threadAnswersBySignal()
{
    THistory history(FileName());
    QSignalSpy recorded(&history, &THistory::recorded);
    QSignalSpy found(&history, &THistory::found);
    QSignalSpy lookedUp(&history, &THistory::lookedUp);
    history.Record(Entry(u"on its own thread"_s, u"auf eigenem Faden"_s));
    history.Remember(u"en"_s, u"de"_s, u"web"_s, {{u"thread"_s, u"Faden"_s}});
    // Search and LookUp return a number at once and the result follows by signal with the same
    // number, so a caller can tell which request it answers.
    const quint64 search = history.Search(u"thread"_s);
    const quint64 lookup = history.LookUp(u"en"_s, u"de"_s, u"web"_s, {MemoryQuery(u"thread"_s)});
    QTRY_COMPARE(found.size(), 1);
    QTRY_COMPARE(lookedUp.size(), 1);
    // Compared without waiting: requests are worked off in order, so the signal for Record has
    // come by the time the later Search is answered.
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(found.first().at(0).value<quint64>(), search);
    QCOMPARE(
        Sources(found.first().at(1).value<QList<THistoryEntry>>()), QStringList {u"on its own thread"_s});
    QCOMPARE(lookedUp.first().at(0).value<quint64>(), lookup);
    QCOMPARE(lookedUp.first().at(1).value<QList<TMemoryAnswer>>().first().Whole, u"Faden"_s);
}

void TestHistoryDatabase::threadSaysDamaged()
{
    QDir().mkpath(QFileInfo(FileName()).absolutePath());
    QFile file(FileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("no database\n").repeated(1000));
    file.close();
    THistory history(FileName());
    QSignalSpy damaged(&history, &THistory::damaged);
    QSignalSpy opened(&history, &THistory::opened);
    // Only opened is waited for. The word about the damage has to come before it, so the count of
    // damaged is already final here.
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(damaged.size(), 1);
    QVERIFY(QFileInfo::exists(damaged.first().first().toString()));
}

// The application object gives the main thread the event loop that the waiting macros and the
// child processes need; no display is used.
QTEST_GUILESS_MAIN(TestHistoryDatabase)
#include "tst_HistoryDatabase.moc"
