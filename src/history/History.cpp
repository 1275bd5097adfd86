/*
 * Runs the history database on a thread of its own, so that a request costs the caller no wait for
 * SQLite. Requests are posted as queued lambdas to a worker living on that thread; those that read
 * or write the file open it first if need be, then post their answer back to THistory, which emits
 * it as a signal. The worker's event queue keeps requests in the order they were posted, and both
 * Flush and the destructor rely on that. Search, LookUp and Flush return a number by which the
 * caller matches the answer.
 */
#include "history/History.h"

#include "history/HistoryDatabase.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

// The database on the history's thread: made, used and deleted there.
class THistoryWorker : public QObject
{
    Q_OBJECT

public:
    // Its constructor only picks a connection name. The connection is made by Open on the
    // history's thread, since Qt wants a connection used by the thread that made it.
    THistoryDatabase Database;
    QString FileName;

    // Called before each piece of work on the file: it does nothing while the database is open,
    // and tries again when an earlier opening failed.
    void Open()
    {
        if (Database.IsOpen())
            return;
        if (!Database.Open(FileName)) {
            Q_EMIT failed(Database.Error());
            return;
        }
        if (!Database.DamagedCopy().isEmpty())
            Q_EMIT damaged(Database.DamagedCopy());
        Q_EMIT opened(Database.FileName());
    }

    // A failure that shows a damaged file opens it again, which moves it
    // aside.
    void Failed()
    {
        // Copied before anything else, as opening again clears the database's error.
        const QString error = Database.Error();
        Q_EMIT failed(error);
        if (error.contains(u"malformed"_s) || error.contains(u"not a database"_s)) {
            // Without this, Open would find the database still open and return at once.
            Database.Close();
            Open();
        }
    }

Q_SIGNALS:
    void opened(const QString &fileName);
    void damaged(const QString &copy);
    void failed(const QString &error);
};

THistory::THistory(const QString &fileName, QObject *parent)
    : QObject(parent)
    , FWorker(new THistoryWorker)
{
    qRegisterMetaType<QList<THistoryEntry>>();
    qRegisterMetaType<QList<TMemoryAnswer>>();
    FWorker->FileName = fileName.isEmpty() ? HistoryFilePath() : fileName;
    // The worker was made without a parent, because Qt does not move an object that has one to
    // another thread.
    FWorker->moveToThread(&FThread);
    FThread.setObjectName(u"history"_s);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    connect(FWorker, &THistoryWorker::opened, this, &THistory::opened);
    connect(FWorker, &THistoryWorker::damaged, this, &THistory::damaged);
    connect(FWorker, &THistoryWorker::failed, this, &THistory::failed);
    FThread.start();
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker] { worker->Open(); }, Qt::QueuedConnection);
}

// Calling quit() directly could end the event loop with writes still queued, so it is posted
// behind them. The wait keeps this object alive for the lambdas that hold it; answers not yet
// delivered are dropped with it.
THistory::~THistory()
{
    // The thread ends after what was asked of it before.
    QMetaObject::invokeMethod(
        FWorker, [thread = &FThread] { thread->quit(); }, Qt::QueuedConnection);
    FThread.wait();
}

// The file need not be open: the bound is only stored, and the next write that trims uses it.
void THistory::SetMaxEntries(int maxEntries)
{
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, maxEntries] { worker->Database.SetMaxEntries(maxEntries); },
        Qt::QueuedConnection);
}

void THistory::Record(const THistoryEntry &entry)
{
    QMetaObject::invokeMethod(
        FWorker,
        [this, worker = FWorker, entry] {
            worker->Open();
            THistoryEntry kept = entry;
            if (worker->Database.Record(kept))
                QMetaObject::invokeMethod(
                    this, [this, id = kept.Id] { Q_EMIT recorded(id); }, Qt::QueuedConnection);
            else
                worker->Failed();
        },
        Qt::QueuedConnection);
}

// Numbers start at 1, so 0 never stands for a request. A search that fails still answers, with an
// empty list.
quint64 THistory::Search(const QString &words, int limit)
{
    const quint64 request = ++FLastRequest;
    QMetaObject::invokeMethod(
        FWorker,
        [this, worker = FWorker, words, limit, request] {
            worker->Open();
            QList<THistoryEntry> entries = worker->Database.Search(words, limit);
            QMetaObject::invokeMethod(
                this, [this, request, entries = std::move(entries)] { Q_EMIT found(request, entries); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return request;
}

quint64 THistory::LookUp(
    const QString &srcCode, const QString &dstCode, const QString &engine, const QList<TMemoryQuery> &queries)
{
    const quint64 request = ++FLastRequest;
    QMetaObject::invokeMethod(
        FWorker,
        [this, worker = FWorker, srcCode, dstCode, engine, queries, request] {
            worker->Open();
            QList<TMemoryAnswer> answers = worker->Database.LookUp(srcCode, dstCode, engine, queries);
            QMetaObject::invokeMethod(
                this, [this, request, answers = std::move(answers)] { Q_EMIT lookedUp(request, answers); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return request;
}

void THistory::Remember(
    const QString &srcCode, const QString &dstCode, const QString &engine, const QList<TMemoryPair> &pairs)
{
    QMetaObject::invokeMethod(
        FWorker,
        [worker = FWorker, srcCode, dstCode, engine, pairs] {
            worker->Open();
            if (!worker->Database.Remember(srcCode, dstCode, engine, pairs))
                worker->Failed();
        },
        Qt::QueuedConnection);
}

// deleted() is emitted after a failure too, behind failed().
void THistory::Delete(qint64 id)
{
    QMetaObject::invokeMethod(
        FWorker,
        [this, worker = FWorker, id] {
            worker->Open();
            if (!worker->Database.Delete(id))
                worker->Failed();
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT deleted(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void THistory::DeleteAll()
{
    QMetaObject::invokeMethod(
        FWorker,
        [this, worker = FWorker] {
            worker->Open();
            if (!worker->Database.DeleteAll())
                worker->Failed();
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT deleted(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Does no work of its own: its answer is posted behind those of earlier requests. After Record, a
// Search numbered 1 and a Flush numbered 2, found(1) arrives before done(2).
quint64 THistory::Flush()
{
    const quint64 request = ++FLastRequest;
    QMetaObject::invokeMethod(
        FWorker,
        [this, request] {
            QMetaObject::invokeMethod(
                this, [this, request] { Q_EMIT done(request); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return request;
}

#include "History.moc"
