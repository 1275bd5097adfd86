/*
 * Turns the browser's bytes into frames, frames into checked requests, and sends a reply for each.
 * State requests are answered at once from the store; translate and options requests wait in
 * FQueue, where only the first entry is being delivered. Deliver() and Finish() keep that queue
 * moving, and FRetry calls Deliver() again while a started Quillory comes up. Apart from this, the
 * folder watch and the poll both lead to CheckState(), which compares the store with FTold. The
 * timers and the watch need a running event loop.
 */
#include "browser/BrowserHost.h"

#include "options/Registry.h"
#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>

using namespace Qt::StringLiterals;

TBrowserHost::TBrowserHost(const QString &quilloryProgram, QObject *parent)
    : QObject(parent)
    , FProgram(quilloryProgram)
    , FRetry(new QTimer(this))
    , FPoll(new QTimer(this))
    , FSettle(new QTimer(this))
    , FWatcher(new QFileSystemWatcher(this))
{
    FRetry->setSingleShot(true);
    FRetry->setInterval(250);
    connect(FRetry, &QTimer::timeout, this, &TBrowserHost::Deliver);
    // The store's files are replaced whole, which the folder's watch sees;
    // an addition takes a few writes, so the state is read once they have
    // settled. The poll catches a folder made later.
    FSettle->setSingleShot(true);
    FSettle->setInterval(150);
    connect(FSettle, &QTimer::timeout, this, &TBrowserHost::CheckState);
    // start() on a running timer begins its interval anew, so a burst of writes gives one
    // CheckState(), 150 ms after the last change seen.
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, FSettle, qOverload<>(&QTimer::start));
    FPoll->setInterval(2000);
    connect(FPoll, &QTimer::timeout, this, [this] {
        WatchStore();
        CheckState();
    });
    FPoll->start();
    WatchStore();
}

TBrowserHost::~TBrowserHost() = default;

void TBrowserHost::WatchStore()
{
    const QString folder = TRegistry::StoreFolder();
    // Qt drops the watch of a folder that is deleted, so the list is empty again and a later poll
    // can add the new folder.
    if (FWatcher->directories().isEmpty() && QFileInfo(folder).isDir())
        FWatcher->addPath(folder);
}

void TBrowserHost::Receive(const QByteArray &bytes)
{
    FReader.Feed(bytes);
    while (const auto frame = FReader.Next())
        Handle(*frame);
}

void TBrowserHost::Send(const QJsonObject &message)
{
    Q_EMIT output(FrameMessage(message));
}

void TBrowserHost::Handle(const TNativeMessageReader::TFrame &frame)
{
    if (frame.tooLong) {
        Send(BrowserError(QJsonValue(), u"message of %1 bytes is longer than 8 MB"_s.arg(frame.length)));
        return;
    }
    QString error;
    QJsonValue id;
    const auto request = ParseBrowserRequest(frame.body, &error, &id);
    if (!request) {
        Send(BrowserError(id, error));
        return;
    }
    switch (request->kind) {
    case TBrowserRequest::TKind::State: {
        const TBrowserState state = ReadBrowserState();
        FTold = state;
        QJsonObject reply = state.ToJson();
        if (!id.isUndefined() && !id.isNull())
            reply.insert(u"id"_s, id);
        Send(reply);
        return;
    }
    case TBrowserRequest::TKind::Translate:
        FQueue.append({QJsonObject {{u"action"_s, u"translate-text"_s}, {u"text"_s, request->text},
                           {u"html"_s, request->html}},
            id});
        break;
    case TBrowserRequest::TKind::Options:
        FQueue.append({QJsonObject {{u"action"_s, u"options"_s}}, id});
        break;
    }
    // A longer queue already has a delivery under way, which Finish() or FRetry carries on; a
    // second call here could send the first request twice.
    if (FQueue.size() == 1)
        Deliver();
}

// Requests go to Quillory one after the other; the first that finds none
// running starts it and waits for it to answer.
void TBrowserHost::Deliver()
{
    if (FQueue.isEmpty())
        return;
    // The reference dies when Finish() takes the entry out, so each call of Finish() below is
    // followed by a return.
    TPending &pending = FQueue.first();
    QString error;
    switch (SendToInstance(pending.request, 3000, &error)) {
    case TSendResult::Delivered:
        Finish(true);
        return;
    case TSendResult::Failed:
        Finish(false, error.isEmpty() ? u"Quillory did not take the request"_s : error);
        return;
    case TSendResult::NoInstance:
        break;
    }
    if (!pending.started) {
        qint64 pid = 0;
        if (!QFileInfo(FProgram).isExecutable()
            || !QProcess::startDetached(FProgram, {}, QFileInfo(FProgram).absolutePath(), &pid)) {
            Finish(false, u"Quillory could not be started: %1"_s.arg(FProgram));
            return;
        }
        Q_EMIT notice(u"started %1 (process %2)"_s.arg(FProgram).arg(pid));
        pending.started = true;
        // Set once for each request: with the default 20000 ms and a retry 250 ms after each
        // attempt, at most about 80 more attempts follow.
        pending.deadline = QDeadlineTimer(FStartTimeoutMs);
    } else if (pending.deadline.hasExpired()) {
        Finish(false, u"Quillory was started but did not answer"_s);
        return;
    }
    FRetry->start();
}

// Ends the first request and answers it. The next one is delivered from the event loop, not from
// within this call, so a long queue does not nest Deliver() in Finish().
void TBrowserHost::Finish(bool ok, const QString &error)
{
    const TPending done = FQueue.takeFirst();
    Send(BrowserResult(done.id, ok, error));
    // A request that started Quillory spares the next one the wait.
    if (!FQueue.isEmpty())
        QTimer::singleShot(0, this, &TBrowserHost::Deliver);
}

void TBrowserHost::CheckState()
{
    if (!FTold)
        return;
    const TBrowserState state = ReadBrowserState();
    if (state == *FTold)
        return;
    FTold = state;
    Send(state.ToJson());
}
