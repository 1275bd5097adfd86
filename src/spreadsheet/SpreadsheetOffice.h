#pragma once

#include "spreadsheet/SpreadsheetBridge.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;

// The user's office reached from a thread of its own, so that an office that
// is busy, loading a big file or hung never holds the event loop. Questions
// run there one after another, in the order they were asked; each answer
// comes back on the event loop of this object's thread and goes to its asker,
// or nowhere once the asker is gone.
class TSpreadsheetOffice : public QObject
{
    Q_OBJECT

public:
    // How long a question may go unanswered before waitingChanged(true).
    static constexpr int WaitNoticeMs = 400;
    // How long going away waits for the questions still queued (giving the
    // office's window back); an office that is hung is then left behind.
    static constexpr int DrainMs = 3000;

    explicit TSpreadsheetOffice(std::unique_ptr<TSpreadsheetBridge> bridge, QObject *parent = nullptr);
    // The bridge stays the caller's and must outlive this.
    explicit TSpreadsheetOffice(TSpreadsheetBridge *bridge, QObject *parent = nullptr);
    ~TSpreadsheetOffice() override;

    // Runs work with the bridge on the office's thread; answer(result, error)
    // follows here, error being the ESpreadsheetError that work threw (then
    // result is R's default).
    template<typename R>
    void Ask(QObject *asker, std::function<R(TSpreadsheetBridge &)> work,
        std::function<void(const R &, const QString &)> answer)
    {
        auto result = std::make_shared<R>();
        Post(
            asker, [work = std::move(work), result](TSpreadsheetBridge &bridge) { *result = work(bridge); },
            [answer = std::move(answer), result](const QString &error) { answer(*result, error); });
    }

    // Questions asked and not yet answered.
    int Pending() const { return FPending; }
    // Whether one has gone unanswered for WaitNoticeMs.
    bool Waiting() const { return FWaiting; }

Q_SIGNALS:
    void waitingChanged(bool waiting);

private:
    struct TLink;

    TSpreadsheetOffice(
        std::unique_ptr<TSpreadsheetBridge> owned, TSpreadsheetBridge *bridge, QObject *parent);
    void Post(QObject *asker, std::function<void(TSpreadsheetBridge &)> work,
        std::function<void(const QString &)> answer);
    void Answered();

    std::shared_ptr<TLink> FLink;
    QThread *FThread;
    QObject *FWorker;
    int FPending = 0;
    bool FWaiting = false;
    QTimer FWaitNotice;
};
