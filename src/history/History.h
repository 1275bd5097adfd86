#pragma once

#include "history/HistoryEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

class THistoryWorker;

// The history and translation memory for the program's threads: every
// query runs on a thread of its own, with its own connection to the file, and
// answers by a signal; nothing here waits for the database. Made and used on
// one thread (the GUI thread in the window).
class THistory : public QObject
{
    Q_OBJECT

public:
    // Opens the file (HistoryFilePath() when empty) on the history's thread.
    explicit THistory(const QString &fileName = QString(), QObject *parent = nullptr);
    // Lets the thread finish what it was given, then ends it.
    ~THistory() override;

    // Whether translations are kept, and whether earlier ones are reused.
    void SetKeep(bool keep) { FKeep = keep; }
    bool Keep() const { return FKeep; }
    void SetReuse(bool reuse) { FReuse = reuse; }
    bool Reuse() const { return FReuse; }
    void SetMaxEntries(int maxEntries);

    // Each call returns at once; what it asks for is done on the history's
    // thread in the order of the calls.
    void Record(const THistoryEntry &entry);
    // Answered by found(request, entries); at most limit entries (0: all).
    quint64 Search(const QString &words, int limit = 0);
    // Answered by lookedUp(request, answers).
    quint64 LookUp(const QString &srcCode, const QString &dstCode, const QString &engine,
        const QList<TMemoryQuery> &queries);
    void Remember(const QString &srcCode, const QString &dstCode, const QString &engine,
        const QList<TMemoryPair> &pairs);
    // Answered by deleted().
    void Delete(qint64 id);
    void DeleteAll();
    // Answered by done(request) once everything asked before it is done.
    quint64 Flush();

Q_SIGNALS:
    void opened(const QString &fileName);
    // The file was damaged: it was moved to copy and a new one started.
    void damaged(const QString &copy);
    // A write or the opening failed: what and why.
    void failed(const QString &error);
    void recorded(qint64 id);
    void found(quint64 request, const QList<THistoryEntry> &entries);
    void lookedUp(quint64 request, const QList<TMemoryAnswer> &answers);
    void deleted();
    void done(quint64 request);

private:
    QThread FThread;
    THistoryWorker *FWorker;
    quint64 FLastRequest = 0;
    bool FKeep = true;
    bool FReuse = true;
};
