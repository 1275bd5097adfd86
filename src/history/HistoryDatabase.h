#pragma once

#include "history/HistoryEntry.h"

#include <QList>
#include <QString>

#include <optional>

// The default place of the history: $XDG_DATA_HOME/Quillory/history.sqlite,
// or ~/.local/share/Quillory/history.sqlite when that is unset or not an
// absolute path.
QString HistoryFilePath();
// The history file the programs use: the one QUILLORY_HISTORY names when it
// is set, none when it says "off" (empty: no history at all), else
// HistoryFilePath().
QString HistoryFileToUse();

// The history and the translation memory in one SQLite file, through one
// connection of its own; used from one thread only. The file is the owner's
// alone, written ahead in a log, with a full-text index of the entries'
// texts. Another process may write the same file: a lock it holds is waited
// for a while (the busy time-out) before a write gives up.
class THistoryDatabase
{
public:
    // The number of entries kept unless the settings say otherwise.
    static constexpr int DefaultMaxEntries = 100000;
    // The schema this program writes, as PRAGMA user_version.
    static constexpr int SchemaVersion = 1;
    // How long a write waits for another process's lock.
    static constexpr int BusyTimeoutMs = 10000;

    THistoryDatabase();
    ~THistoryDatabase();
    THistoryDatabase(const THistoryDatabase &) = delete;
    THistoryDatabase &operator=(const THistoryDatabase &) = delete;

    // Opens or creates the file and brings its schema up to date. A file
    // that is no database or fails its check is moved aside under a dated
    // name (DamagedCopy() says where) and a new one started. False, with
    // Error() set, when no database could be opened.
    bool Open(const QString &fileName);
    void Close();
    bool IsOpen() const;
    QString FileName() const { return FFileName; }
    QString Error() const { return FError; }
    // The name the damaged file was moved to at the last Open; empty when
    // none was.
    QString DamagedCopy() const { return FDamagedCopy; }

    void SetMaxEntries(int maxEntries) { FMaxEntries = qMax(1, maxEntries); }
    int MaxEntries() const { return FMaxEntries; }

    // Keeps an entry, and drops the oldest once there are a batch too many.
    // Its id is set. False, with Error() set, when it could not be written.
    bool Record(THistoryEntry &entry);
    // Several entries in one transaction.
    bool RecordAll(QList<THistoryEntry> &entries);
    // The entries with all the words of the search in their source or
    // translation (all entries for an empty search), newest first, at most
    // limit of them (all for 0).
    QList<THistoryEntry> Search(const QString &words, int limit = 0);
    std::optional<THistoryEntry> Entry(qint64 id);
    qint64 EntryCount();
    bool Delete(qint64 id);
    // Every entry and the whole memory.
    bool DeleteAll();

    // The memory's translations of pieces between two languages by one
    // engine, one answer per query.
    QList<TMemoryAnswer> LookUp(const QString &srcCode, const QString &dstCode, const QString &engine,
        const QList<TMemoryQuery> &queries);
    // Keeps pairs in the memory; an empty source or translation is passed over.
    bool Remember(const QString &srcCode, const QString &dstCode, const QString &engine,
        const QList<TMemoryPair> &pairs);
    qint64 MemoryCount();
    // The memory's pairs, oldest first: (source code, target code, engine,
    // pair) for an export.
    struct TMemoryRow
    {
        QString SrcCode;
        QString DstCode;
        QString Engine;
        TMemoryPair Pair;
    };
    QList<TMemoryRow> MemoryRows();
    // All rows in one transaction: all are kept, or none.
    bool RememberAll(const QList<TMemoryRow> &rows);

    // The result of PRAGMA integrity_check: "ok" when the file is sound.
    QString IntegrityCheck();

    // How many entries go at once when there are too many.
    int TrimBatch() const;

private:
    bool OpenConnection();
    bool Prepare();
    bool Migrate();
    bool MoveAside();
    bool Exec(const QString &statement);
    bool BeginWrite();
    bool Trim();
    bool InsertEntry(THistoryEntry &entry);
    bool InsertMemory(const QString &srcCode, const QString &dstCode, const QString &engine,
        const TMemoryPair &pair, qint64 time);
    void Fail(const QString &what, const class QSqlError &error);

    QString FConnection;
    QString FFileName;
    QString FError;
    QString FDamagedCopy;
    bool FDamaged = false; // the last Prepare found the file damaged
    int FMaxEntries = DefaultMaxEntries;
    qint64 FCount = -1; // entries, counted at open
    qint64 FMemoryCount = -1;
};
