/*
 * Runs the requested changes one by one on a worker thread and reports each back on the thread
 * this object lives in. Start queues a call to FWorker, whose thread runs it, and the outcome is
 * queued back to this object. FPending is touched only on the object's own thread, so it needs no
 * lock.
 */
#include "browser/BrowserChanges.h"

#include "browser/BrowserAdditions.h"

TBrowserChanges::TBrowserChanges(QObject *parent)
    : QObject(parent)
    , FWorker(new QObject)
{
    FThread.setObjectName(QStringLiteral("Browser changes"));
    // FWorker has no parent because Qt does not move an object with a parent to another thread;
    // the destructor deletes it instead.
    FWorker->moveToThread(&FThread);
}

TBrowserChanges::~TBrowserChanges()
{
    // The changes asked for are done before the thread ends.
    if (FThread.isRunning()) {
        // The quit is queued behind the changes already posted, so they run first; a direct quit
        // could end the event loop before them.
        QMetaObject::invokeMethod(
            FWorker, [this] { FThread.quit(); }, Qt::QueuedConnection);
        FThread.wait();
    }
    delete FWorker;
}

void TBrowserChanges::Start(const TRequest &request)
{
    ++FPending;
    if (!FThread.isRunning())
        FThread.start();
    QMetaObject::invokeMethod(
        FWorker,
        [this, request] {
            const TBrowserSetup outcome = Run(request);
            QMetaObject::invokeMethod(
                this,
                [this, kind = request.Kind, outcome] {
                    // Counted down before the signal, so a slot that asks Busy() no longer sees
                    // this change as pending.
                    --FPending;
                    Q_EMIT finished(kind, outcome);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

TBrowserSetup TBrowserChanges::Run(const TRequest &request)
{
    switch (request.Kind) {
    case TKind::AddButton:
        return AddBrowserButton(request.ProgramFolder, request.Places);
    case TKind::RemoveButton:
        return RemoveBrowserButton(request.ProgramFolder, request.Places);
    case TKind::AddMenu:
        return AddBrowserMenu(
            request.OptionCaption, request.TransCaption, request.ProgramFolder, request.Places);
    case TKind::RemoveMenu:
        return RemoveBrowserMenu(request.ProgramFolder, request.Places);
    case TKind::Renew:
        return RefreshBrowserAdditions(
            request.OptionCaption, request.TransCaption, request.ProgramFolder, request.Places);
    }
    return TBrowserSetup();
}
