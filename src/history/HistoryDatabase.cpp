/*
 * Keeps translated entries and a memory of translated pairs in one SQLite file. Open prepares the
 * file, has its schema made, and replaces a damaged file by a fresh one; the other calls need it
 * to have succeeded. The grouped writes begin with BeginWrite, insert or delete rows, and commit
 * or roll back as a whole, with Trim dropping the oldest rows before the commit. FCount and
 * FMemoryCount follow the row counts in step with these writes, so that Trim need not count the
 * tables. Methods that report an error leave its text in FError.
 */
#include "history/HistoryDatabase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// The result codes of SQLite that mean the file is not a sound database.
bool IsDamage(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == u"11"_s || code == u"26"_s; // SQLITE_CORRUPT, SQLITE_NOTADB
}

// A stable hash of a memory's source, by which it is found; the source
// itself is compared as well.
qint64 SourceHash(const QString &text)
{
    // The constants are the offset basis and prime of 64-bit FNV-1a, here fed whole UTF-16 units
    // instead of bytes. The hashes are stored in the file, so changing this function would leave
    // the pairs already kept unfindable.
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    // SQLite's integers are signed, so the same 64 bits are kept as a signed number, which may be
    // negative.
    return qint64(hash);
}

// The words of a search as an FTS5 query: each word a prefix, all needed.
QString MatchExpression(const QString &words)
{
    // The words foo b"r become "foo"* "b""r"*. The quotes make FTS5 take its own operators and
    // punctuation as plain text, and terms side by side must all match. Blank input gives an empty
    // string, which Search takes as no filter.
    QStringList terms;
    for (const QString &word : words.split(u' ', Qt::SkipEmptyParts)) {
        QString quoted = word;
        quoted.replace(u'"', u"\"\""_s);
        terms.append(u'"' + quoted + u"\"*"_s);
    }
    return terms.join(u' ');
}

// Reads columns by position, so the numbers must follow the order in EntryColumns. The query must
// stand on a row.
THistoryEntry ReadEntry(const QSqlQuery &query)
{
    THistoryEntry entry;
    entry.Id = query.value(0).toLongLong();
    entry.Time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
    entry.Kind = ParseEntryKind(query.value(2).toString());
    entry.SrcCode = query.value(3).toString();
    entry.DstCode = query.value(4).toString();
    entry.Engine = query.value(5).toString();
    entry.Source = query.value(6).toString();
    entry.Translation = query.value(7).toString();
    entry.Name = query.value(8).toString();
    entry.Size = query.value(9).toLongLong();
    return entry;
}

// The alias e is part of the list: a statement that uses it must name the entries table e.
const QString EntryColumns =
    u"e.id, e.time, e.kind, e.src, e.dst, e.engine, e.source, e.translation, e.name, e.size"_s;

// Atomic because databases may be constructed on different threads; relaxed order is enough, as
// the numbers need only differ.
QAtomicInteger<quint64> ConnectionSerial;

} // namespace

// These names are stored in the kind column. Changing one would make the rows that hold the old
// name read back as Text.
QString EntryKindName(TEntryKind kind)
{
    switch (kind) {
    case TEntryKind::Text:
        return u"text"_s;
    case TEntryKind::Document:
        return u"document"_s;
    case TEntryKind::Selection:
        return u"selection"_s;
    case TEntryKind::Clipboard:
        return u"clipboard"_s;
    case TEntryKind::Browser:
        return u"browser"_s;
    case TEntryKind::Worksheet:
        return u"worksheet"_s;
    case TEntryKind::CommandLine:
        return u"command line"_s;
    }
    return u"text"_s;
}

// The inverse of EntryKindName, found by trying each kind. A new kind must be added to this list
// as well, or its rows come back as Text, as does any unknown name.
TEntryKind ParseEntryKind(const QString &name)
{
    for (const TEntryKind kind : {TEntryKind::Text, TEntryKind::Document, TEntryKind::Selection,
             TEntryKind::Clipboard, TEntryKind::Browser, TEntryKind::Worksheet, TEntryKind::CommandLine})
        if (EntryKindName(kind) == name)
            return kind;
    return TEntryKind::Text;
}

QString HistoryFilePath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + u"/.local/share"_s;
    return data + u"/Quillory/history.sqlite"_s;
}

QString HistoryFileToUse()
{
    if (!qEnvironmentVariableIsSet("QUILLORY_HISTORY"))
        return HistoryFilePath();
    // A variable set to nothing gives the same empty result as "off". The caller has to test for
    // it, since THistory takes an empty name to mean the default file.
    const QString named = qEnvironmentVariable("QUILLORY_HISTORY");
    return named == u"off"_s ? QString() : named;
}

// Qt keeps connections in one registry for the whole program, by name. A number in each name
// (quillory-history-0, then -1) keeps two databases from replacing each other's connection.
THistoryDatabase::THistoryDatabase()
    : FConnection(u"quillory-history-%1"_s.arg(ConnectionSerial.fetchAndAddRelaxed(1)))
{ }

THistoryDatabase::~THistoryDatabase()
{
    Close();
}

bool THistoryDatabase::IsOpen() const
{
    // The name is looked up first because asking for an unknown connection makes Qt print a
    // warning; false keeps Qt from opening a closed one.
    return QSqlDatabase::contains(FConnection) && QSqlDatabase::database(FConnection, false).isOpen();
}

void THistoryDatabase::Close()
{
    if (!QSqlDatabase::contains(FConnection))
        return;
    {
        // The block ends the life of this handle before the connection is removed; Qt warns that a
        // connection is still in use when a handle to it remains. Queries must be gone by then
        // too.
        QSqlDatabase db = QSqlDatabase::database(FConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnection);
}

void THistoryDatabase::Fail(const QString &what, const QSqlError &error)
{
    FError = what + u": "_s + error.text();
}

// For statements without values or results. An error is labelled with the statement's first two
// words, such as "CREATE TABLE" or "DELETE FROM".
bool THistoryDatabase::Exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    if (query.exec(statement))
        return true;
    Fail(statement.section(u' ', 0, 1), query.lastError());
    return false;
}

bool THistoryDatabase::Open(const QString &fileName)
{
    // One object can be opened again and again: everything known of the last file is forgotten
    // first. The counts stay at -1 until Prepare has read them.
    Close();
    FFileName = fileName;
    FError.clear();
    FDamagedCopy.clear();
    FCount = -1;
    FMemoryCount = -1;
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        FError = u"Cannot make the folder %1"_s.arg(info.absolutePath());
        return false;
    }
    // The file is made the owner's alone before SQLite writes into it; its
    // log and index files take the same permissions.
    if (!info.exists()) {
        QFile file(fileName);
        if (!file.open(
                QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && !info.exists()) {
            FError = u"Cannot create %1: %2"_s.arg(fileName, file.errorString());
            return false;
        }
    } else {
        QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Only Prepare sets this, so a folder, permission or connection error never gets a file moved
    // aside.
    FDamaged = false;
    if (OpenConnection() && Prepare())
        return true;
    // There is one retry at most: if the fresh file fails as well, Open gives up.
    if (!FDamaged || !MoveAside())
        return false;
    // A fresh file in the damaged one's place.
    QFile file(fileName);
    if (!file.open(
            QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        FError = u"Cannot create %1: %2"_s.arg(fileName, file.errorString());
        return false;
    }
    // SQLite takes a file of no bytes as a new database with user_version 0, so Prepare builds the
    // whole schema in it. FDamagedCopy stays set to tell the caller what happened.
    file.close();
    return OpenConnection() && Prepare();
}

bool THistoryDatabase::OpenConnection()
{
    // The name may still be registered from an earlier attempt, and adding it twice would replace
    // a connection in use.
    Close();
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, FConnection);
    db.setDatabaseName(FFileName);
    // Connect options take effect only when set before open().
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyTimeoutMs));
    if (!db.open()) {
        Fail(u"open"_s, db.lastError());
        return false;
    }
    return true;
}

// The file's settings and schema; a damaged file fails here, and is then
// moved aside by the caller.
bool THistoryDatabase::Prepare()
{
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery query(db);
    // A file that SQLite finds damaged is moved aside; any other failure
    // (another process's lock held too long) leaves it as it is.
    const auto check = [&](const QString &statement) {
        // Runs one statement on the shared query, so that a result can be read from it afterwards.
        // The damage flag is set on failure only, from the error's code.
        if (query.exec(statement))
            return true;
        Fail(statement, query.lastError());
        FDamaged = IsDamage(query.lastError());
        return false;
    };
    // The order matters: the time-out comes first so that the later statements wait for a lock.
    // WAL lets readers go on while one process writes, and the check comes before anything relies
    // on the content.
    if (!check(u"PRAGMA busy_timeout = %1"_s.arg(BusyTimeoutMs)) || !check(u"PRAGMA journal_mode = WAL"_s)
        || !check(u"PRAGMA synchronous = NORMAL"_s) || !check(u"PRAGMA quick_check"_s))
        return false;
    query.next();
    // A sound file gives the single row "ok"; otherwise the rows describe problems, and the first
    // goes into the error. The statement itself succeeds in both cases, so FDamaged has to be set
    // by hand.
    if (query.value(0).toString() != u"ok"_s) {
        FError = u"The history file failed its check: "_s + query.value(0).toString();
        FDamaged = true;
        return false;
    }
    // Ends the read of the check's result, which may have more rows, before Migrate begins a
    // transaction on the same connection.
    query.finish();
    // A refusal here, such as for a newer schema, leaves FDamaged false, so the file stays where
    // it is.
    if (!Migrate())
        return false;
    if (!check(u"SELECT count(*) FROM entries"_s) || !query.next())
        return false;
    // Counted once per opening, as counting reads through the whole table; from here on the writes
    // adjust the number.
    FCount = query.value(0).toLongLong();
    if (!check(u"SELECT count(*) FROM memory"_s) || !query.next())
        return false;
    FMemoryCount = query.value(0).toLongLong();
    return true;
}

// user_version 0 is a new file; each step brings it one version up, in one
// transaction with the version it sets.
bool THistoryDatabase::Migrate()
{
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery query(db);
    // Read and migrated under the write lock: another process opening the
    // same new file migrates it once, and the other finds it done.
    if (!query.exec(u"BEGIN IMMEDIATE"_s)) {
        Fail(u"begin"_s, query.lastError());
        return false;
    }
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next()) {
        Fail(u"user_version"_s, query.lastError());
        Exec(u"ROLLBACK"_s);
        return false;
    }
    const int version = query.value(0).toInt();
    query.finish();
    // Version 1 against SchemaVersion 1 has nothing to do and returns true, while version 2 is
    // refused, so that an older program does not write into a schema it does not know. The
    // rollback only releases the write lock.
    if (version >= SchemaVersion) {
        Exec(u"ROLLBACK"_s);
        if (version > SchemaVersion) {
            FError = u"The history file was written by a newer Quillory (schema %1)"_s.arg(version);
            return false;
        }
        return true;
    }
    // The index keeps no copy of the texts (content='entries'), so the triggers must feed it. On a
    // delete it needs the old texts to find which words to take out. There is no trigger for
    // updates, because entries are only inserted and deleted; code that updates one must add it.
    // The version comes last and belongs to the same transaction, so a half-built schema is never
    // marked as done.
    const QStringList steps {
        u"CREATE TABLE entries (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, kind TEXT NOT NULL, "
        "src TEXT NOT NULL, dst TEXT NOT NULL, engine TEXT NOT NULL, source TEXT NOT NULL, "
        "translation TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', size INTEGER NOT NULL DEFAULT 0)"_s,
        // Prefix indexes: a search runs at every key, on words not yet whole.
        u"CREATE VIRTUAL TABLE entries_fts USING fts5(source, translation, content='entries', "
        "content_rowid='id', prefix='1 2 3')"_s,
        u"CREATE TRIGGER entries_ai AFTER INSERT ON entries BEGIN INSERT INTO entries_fts(rowid, source, "
        "translation) VALUES (new.id, new.source, new.translation); END"_s,
        u"CREATE TRIGGER entries_ad AFTER DELETE ON entries BEGIN INSERT INTO entries_fts(entries_fts, "
        u"rowid, "
        "source, translation) VALUES ('delete', old.id, old.source, old.translation); END"_s,
        u"CREATE TABLE memory (id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, src TEXT NOT NULL, "
        "dst TEXT NOT NULL, engine TEXT NOT NULL, source TEXT NOT NULL, translation TEXT NOT NULL, "
        "time INTEGER NOT NULL)"_s,
        u"CREATE INDEX memory_hash ON memory (hash)"_s,
        u"PRAGMA user_version = 1"_s,
    };
    for (const QString &step : steps) {
        if (!Exec(step)) {
            // Kept aside because a failing ROLLBACK would overwrite FError and hide the real
            // cause.
            const QString error = FError;
            Exec(u"ROLLBACK"_s);
            FError = error;
            return false;
        }
    }
    if (!Exec(u"COMMIT"_s)) {
        const QString error = FError;
        Exec(u"ROLLBACK"_s);
        FError = error;
        return false;
    }
    return true;
}

bool THistoryDatabase::MoveAside()
{
    // The connection must let go of the file before it is renamed.
    Close();
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString copy = FFileName + u".damaged-"_s + stamp;
    // The stamp is exact to the second, so a second copy made within it gets -2, the next -3, and
    // no earlier copy is overwritten.
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = FFileName + u".damaged-"_s + stamp + u'-' + QString::number(n);
    if (!QFile::rename(FFileName, copy)) {
        FError = u"Cannot move the damaged history file %1 aside"_s.arg(FFileName);
        return false;
    }
    // Its log belongs to it, and would be replayed into the new file.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s})
        if (QFileInfo::exists(FFileName + suffix) && !QFile::rename(FFileName + suffix, copy + suffix))
            QFile::remove(FFileName + suffix);
    FDamagedCopy = copy;
    return true;
}

// Returns the first row only, so of several problems one is told; when the check cannot run, the
// error's text comes back instead.
QString THistoryDatabase::IntegrityCheck()
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    if (!query.exec(u"PRAGMA integrity_check"_s) || !query.next())
        return query.lastError().text();
    return query.value(0).toString();
}

int THistoryDatabase::TrimBatch() const
{
    // One percent of the bound, held between 1 and 1000: a bound of 100000 gives 1000, 5000 gives
    // 50, and 50 gives 1, where the division alone would give 0.
    return qBound(1, FMaxEntries / 100, 1000);
}

// Must run inside the caller's transaction. It fills in the id, and the time when none is set, in
// the caller's entry, and raises FCount before the commit, so the caller has to put the count back
// if it rolls back.
bool THistoryDatabase::InsertEntry(THistoryEntry &entry)
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    // A text left empty is stored as one, not as NULL.
    query.prepare(u"INSERT INTO entries (time, kind, src, dst, engine, source, translation, name, size) "
                  "VALUES (?, ?, ifnull(?, ''), ifnull(?, ''), ifnull(?, ''), ifnull(?, ''), ifnull(?, ''), "
                  "ifnull(?, ''), ?)"_s);
    if (!entry.Time.isValid())
        entry.Time = QDateTime::currentDateTimeUtc();
    query.addBindValue(entry.Time.toMSecsSinceEpoch());
    query.addBindValue(EntryKindName(entry.Kind));
    query.addBindValue(entry.SrcCode);
    query.addBindValue(entry.DstCode);
    query.addBindValue(entry.Engine);
    query.addBindValue(entry.Source);
    query.addBindValue(entry.Translation);
    query.addBindValue(entry.Name);
    query.addBindValue(entry.Size);
    if (!query.exec()) {
        Fail(u"record"_s, query.lastError());
        return false;
    }
    entry.Id = query.lastInsertId().toLongLong();
    ++FCount;
    return true;
}

// Drops the oldest entries and memory pairs once there are a batch more than
// the bound, so that not every write deletes.
// A write takes the file's write lock as it begins, and so waits (the busy
// timeout) for another program's write to end. Begun as a read, it could not
// wait when it came to write after the other had written: SQLite refuses
// that at once as locked.
bool THistoryDatabase::BeginWrite()
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    if (query.exec(u"BEGIN IMMEDIATE"_s))
        return true;
    Fail(u"begin"_s, query.lastError());
    return false;
}

// With a bound of 100000 nothing happens up to 101000 entries; at 101001 the oldest 1001 go, which
// leaves 100000. Age is taken from the id, the order of writing, not from the entry's time.
// Entries and pairs are each held to the same bound.
bool THistoryDatabase::Trim()
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    if (FCount > FMaxEntries + TrimBatch()) {
        query.prepare(u"DELETE FROM entries WHERE id IN (SELECT id FROM entries ORDER BY id LIMIT ?)"_s);
        query.addBindValue(FCount - FMaxEntries);
        if (!query.exec()) {
            Fail(u"trim"_s, query.lastError());
            return false;
        }
        FCount -= query.numRowsAffected();
    }
    if (FMemoryCount > FMaxEntries + TrimBatch()) {
        query.prepare(u"DELETE FROM memory WHERE id IN (SELECT id FROM memory ORDER BY id LIMIT ?)"_s);
        query.addBindValue(FMemoryCount - FMaxEntries);
        if (!query.exec()) {
            Fail(u"trim"_s, query.lastError());
            return false;
        }
        FMemoryCount -= query.numRowsAffected();
    }
    return true;
}

bool THistoryDatabase::Record(THistoryEntry &entry)
{
    // The work is done on a copy, so the caller's entry changes only when the write succeeded.
    QList<THistoryEntry> one {entry};
    if (!RecordAll(one))
        return false;
    entry = one.first();
    return true;
}

bool THistoryDatabase::RecordAll(QList<THistoryEntry> &entries)
{
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (!db.isOpen()) {
        FError = u"The history is not open"_s;
        return false;
    }
    // The count from before the transaction, put back when the inserts are rolled back.
    const qint64 count = FCount;
    if (!BeginWrite())
        return false;
    for (THistoryEntry &entry : entries) {
        if (!InsertEntry(entry)) {
            db.rollback();
            FCount = count;
            return false;
        }
    }
    if (!Trim() || !db.commit()) {
        if (FError.isEmpty())
            Fail(u"commit"_s, db.lastError());
        db.rollback();
        FCount = count;
        return false;
    }
    return true;
}

// The result is empty both when nothing matches and when the query fails; only Error() tells the
// failure.
QList<THistoryEntry> THistoryDatabase::Search(const QString &words, int limit)
{
    QList<THistoryEntry> entries;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    // The rows are read once from first to last, so Qt need not cache them.
    query.setForwardOnly(true);
    const QString match = MatchExpression(words);
    // Built into the text from an int, so no text from the user gets into the statement; zero or
    // less means no limit.
    const QString bound = limit > 0 ? u" LIMIT %1"_s.arg(limit) : QString();
    if (match.isEmpty()) {
        query.prepare(u"SELECT "_s + EntryColumns + u" FROM entries e ORDER BY e.id DESC"_s + bound);
    } else {
        // The index gives the matching row ids and the join fetches the full entries. Descending
        // rowid is newest first, the same order as without words.
        query.prepare(u"SELECT "_s + EntryColumns
            + u" FROM entries_fts f JOIN entries e ON e.id = f.rowid WHERE entries_fts MATCH ? "
              "ORDER BY f.rowid DESC"_s
            + bound);
        query.addBindValue(match);
    }
    if (!query.exec()) {
        Fail(u"search"_s, query.lastError());
        return entries;
    }
    while (query.next())
        entries.append(ReadEntry(query));
    return entries;
}

// Gives nullopt for an unknown id and for a failed query alike, without setting the error.
std::optional<THistoryEntry> THistoryDatabase::Entry(qint64 id)
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.prepare(u"SELECT "_s + EntryColumns + u" FROM entries e WHERE e.id = ?"_s);
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return ReadEntry(query);
}

qint64 THistoryDatabase::EntryCount()
{
    return FCount;
}

// A single statement is its own transaction and starts as a write, so BeginWrite is not needed. An
// unknown id deletes no row, leaves FCount as it was, and still counts as success.
bool THistoryDatabase::Delete(qint64 id)
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.prepare(u"DELETE FROM entries WHERE id = ?"_s);
    query.addBindValue(id);
    if (!query.exec()) {
        Fail(u"delete"_s, query.lastError());
        return false;
    }
    FCount -= query.numRowsAffected();
    return true;
}

bool THistoryDatabase::DeleteAll()
{
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (!BeginWrite())
        return false;
    // After the deletes, rebuild makes the full-text index anew from the emptied table.
    if (!Exec(u"DELETE FROM entries"_s) || !Exec(u"DELETE FROM memory"_s)
        || !Exec(u"INSERT INTO entries_fts(entries_fts) VALUES ('rebuild')"_s) || !db.commit()) {
        db.rollback();
        return false;
    }
    // Set only after the commit, so a rollback leaves the counts as they were.
    FCount = 0;
    FMemoryCount = 0;
    return true;
}

QList<TMemoryAnswer> THistoryDatabase::LookUp(
    const QString &srcCode, const QString &dstCode, const QString &engine, const QList<TMemoryQuery> &queries)
{
    QList<TMemoryAnswer> answers;
    answers.reserve(queries.size());
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Pairs imported without an engine serve every engine.
    query.prepare(
        u"SELECT translation FROM memory WHERE hash = ? AND src = ifnull(?, '') AND dst = ifnull(?, '') "
        "AND (engine = ifnull(?, '') OR engine = '') AND source = ? ORDER BY id DESC LIMIT 1"_s);
    // One prepared statement serves all pieces. The hash narrows the rows through its index, and
    // comparing the source sorts out texts that share a hash. Of several matches the highest id,
    // the newest, wins. An empty string can stand for "not found" because RememberAll never stores
    // an empty translation.
    const auto find = [&](const QString &source) -> QString {
        query.bindValue(0, SourceHash(source));
        query.bindValue(1, srcCode);
        query.bindValue(2, dstCode);
        query.bindValue(3, engine);
        query.bindValue(4, source);
        if (!query.exec() || !query.next())
            return QString();
        QString translation = query.value(0).toString();
        query.finish();
        return translation;
    };
    // One read transaction for all the lookups.
    const bool reading = db.transaction();
    for (const TMemoryQuery &piece : queries) {
        TMemoryAnswer answer;
        if (!piece.Whole.isEmpty())
            answer.Whole = find(piece.Whole);
        // The lines are tried only when the whole is unknown, and count only together: if the
        // second of three lines is missing, the first is thrown away and Lines stays empty.
        if (answer.Whole.isEmpty() && !piece.Lines.isEmpty()) {
            for (const QString &line : piece.Lines) {
                const QString found = find(line);
                if (found.isEmpty()) {
                    answer.Lines.clear();
                    break;
                }
                answer.Lines.append(found);
            }
        }
        // Appended even when nothing was found, so that answer n belongs to query n.
        answers.append(answer);
    }
    if (reading)
        db.commit();
    return answers;
}

// Replaces by delete and insert, not by update, so the pair gets the highest id: LookUp prefers it
// and Trim drops it last. The engine must match exactly here, so a pair kept without an engine
// survives beside it. A replacement takes 1 from FMemoryCount and adds 1 again.
bool THistoryDatabase::InsertMemory(const QString &srcCode, const QString &dstCode, const QString &engine,
    const TMemoryPair &pair, qint64 time)
{
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    // A pair known already is replaced by the newer translation.
    query.prepare(u"DELETE FROM memory WHERE hash = ? AND src = ifnull(?, '') AND dst = ifnull(?, '') "
                  "AND engine = ifnull(?, '') AND source = ?"_s);
    query.addBindValue(SourceHash(pair.Source));
    query.addBindValue(srcCode);
    query.addBindValue(dstCode);
    query.addBindValue(engine);
    query.addBindValue(pair.Source);
    if (!query.exec()) {
        Fail(u"remember"_s, query.lastError());
        return false;
    }
    FMemoryCount -= query.numRowsAffected();
    query.prepare(u"INSERT INTO memory (hash, src, dst, engine, source, translation, time) "
                  "VALUES (?, ifnull(?, ''), ifnull(?, ''), ifnull(?, ''), ?, ?, ?)"_s);
    query.addBindValue(SourceHash(pair.Source));
    query.addBindValue(srcCode);
    query.addBindValue(dstCode);
    query.addBindValue(engine);
    query.addBindValue(pair.Source);
    query.addBindValue(pair.Translation);
    query.addBindValue(time);
    if (!query.exec()) {
        Fail(u"remember"_s, query.lastError());
        return false;
    }
    ++FMemoryCount;
    return true;
}

bool THistoryDatabase::Remember(
    const QString &srcCode, const QString &dstCode, const QString &engine, const QList<TMemoryPair> &pairs)
{
    QList<TMemoryRow> rows;
    rows.reserve(pairs.size());
    for (const TMemoryPair &pair : pairs)
        rows.append({srcCode, dstCode, engine, pair});
    return RememberAll(rows);
}

bool THistoryDatabase::RememberAll(const QList<TMemoryRow> &rows)
{
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (!db.isOpen()) {
        FError = u"The history is not open"_s;
        return false;
    }
    const qint64 count = FMemoryCount;
    if (!BeginWrite())
        return false;
    // One time for the whole batch, so pairs stored together carry the same stamp.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const TMemoryRow &row : rows) {
        // Skipped without an error; LookUp depends on no empty translation being in the table.
        if (row.Pair.Source.isEmpty() || row.Pair.Translation.isEmpty())
            continue;
        if (!InsertMemory(row.SrcCode, row.DstCode, row.Engine, row.Pair, now)) {
            db.rollback();
            FMemoryCount = count;
            return false;
        }
    }
    if (!Trim() || !db.commit()) {
        if (FError.isEmpty())
            Fail(u"commit"_s, db.lastError());
        db.rollback();
        FMemoryCount = count;
        return false;
    }
    return true;
}

qint64 THistoryDatabase::MemoryCount()
{
    return FMemoryCount;
}

// In id order, so pairs passed to RememberAll as they come keep their relative age.
QList<THistoryDatabase::TMemoryRow> THistoryDatabase::MemoryRows()
{
    QList<TMemoryRow> rows;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT src, dst, engine, source, translation FROM memory ORDER BY id"_s)) {
        Fail(u"memory"_s, query.lastError());
        return rows;
    }
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
            {query.value(3).toString(), query.value(4).toString()}});
    return rows;
}
