#include "spreadsheet/SpreadsheetOffice.h"

#include <QDeadlineTimer>
#include <QThread>

// What the office's thread shares with the facade: the bridge, and the way
// back, cut when the facade goes.
struct TSpreadsheetOffice::TLink
{
    std::unique_ptr<TSpreadsheetBridge> Owned;
    TSpreadsheetBridge *Bridge = nullptr;
    QMutex Lock;
    TSpreadsheetOffice *Office = nullptr;
};

TSpreadsheetOffice::TSpreadsheetOffice(std::unique_ptr<TSpreadsheetBridge> bridge, QObject *parent)
    : TSpreadsheetOffice(std::move(bridge), nullptr, parent)
{ }

TSpreadsheetOffice::TSpreadsheetOffice(TSpreadsheetBridge *bridge, QObject *parent)
    : TSpreadsheetOffice(nullptr, bridge, parent)
{ }

TSpreadsheetOffice::TSpreadsheetOffice(
    std::unique_ptr<TSpreadsheetBridge> owned, TSpreadsheetBridge *bridge, QObject *parent)
    : QObject(parent)
    , FLink(std::make_shared<TLink>())
    , FThread(new QThread)
    , FWorker(new QObject)
{
    FLink->Bridge = owned ? owned.get() : bridge;
    FLink->Owned = std::move(owned);
    FLink->Office = this;
    FThread->setObjectName(QStringLiteral("office"));
    FWorker->moveToThread(FThread);
    FThread->start();
    FWaitNotice.setSingleShot(true);
    FWaitNotice.setInterval(WaitNoticeMs);
    connect(&FWaitNotice, &QTimer::timeout, this, [this] {
        FWaiting = true;
        Q_EMIT waitingChanged(true);
    });
}

TSpreadsheetOffice::~TSpreadsheetOffice()
{
    {
        QMutexLocker locker(&FLink->Lock);
        FLink->Office = nullptr;
    }
    // The thread ends after what is queued, so that a run's office window
    // is given back before the program goes.
    QThread *thread = FThread;
    QMetaObject::invokeMethod(
        FWorker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    if (FThread->wait(QDeadlineTimer(DrainMs))) {
        delete FWorker;
        delete FThread;
        return;
    }
    // The office does not answer: its thread, its bridge and what it holds
    // stay as they are; destroying them would wait for the office forever.
    qWarning("LibreOffice did not answer; the program goes without waiting for it");
}

void TSpreadsheetOffice::Post(QObject *asker, std::function<void(TSpreadsheetBridge &)> work,
    std::function<void(const QString &)> answer)
{
    if (FPending++ == 0)
        FWaitNotice.start();
    QPointer<QObject> to(asker);
    QMetaObject::invokeMethod(
        FWorker,
        [link = FLink, work = std::move(work), answer = std::move(answer), to]() mutable {
            QString error;
            try {
                work(*link->Bridge);
            } catch (const ESpreadsheetError &e) {
                error = e.Message();
                if (error.isEmpty())
                    error = QStringLiteral("LibreOffice refused the request");
            }
            QMutexLocker locker(&link->Lock);
            if (!link->Office)
                return;
            TSpreadsheetOffice *office = link->Office;
            QMetaObject::invokeMethod(
                office,
                [office, answer = std::move(answer), to, error] {
                    office->Answered();
                    if (to)
                        answer(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TSpreadsheetOffice::Answered()
{
    --FPending;
    FWaitNotice.stop();
    if (FPending > 0)
        FWaitNotice.start();
    if (FWaiting) {
        FWaiting = false;
        Q_EMIT waitingChanged(false);
    }
}
