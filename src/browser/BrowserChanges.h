#pragma once

#include "browser/BrowserFiles.h"

#include <QObject>
#include <QString>
#include <QThread>

// The Add and Remove of the browser additions and their renewal at start,
// done one after another on a thread of their own: their writes to the
// settings store may find it locked by another copy of the program, which is
// waited for there, never on the window's thread. Each change reports by
// finished, on the thread that started it, what it did.
class TBrowserChanges : public QObject
{
    Q_OBJECT

public:
    enum class TKind
    {
        AddButton,
        RemoveButton,
        AddMenu,
        RemoveMenu,
        Renew,
    };

    struct TRequest
    {
        TKind Kind = TKind::Renew;
        QString ProgramFolder;
        // The entries' captions, for AddMenu and Renew.
        QString OptionCaption;
        QString TransCaption;
        TBrowserPlaces Places = TBrowserPlaces::ForUser();
    };

    explicit TBrowserChanges(QObject *parent = nullptr);
    // Waits for the change under way, if any.
    ~TBrowserChanges() override;

    void Start(const TRequest &request);
    // Whether a change was started and has not yet finished.
    bool Busy() const { return FPending > 0; }

Q_SIGNALS:
    void finished(TBrowserChanges::TKind kind, const TBrowserSetup &outcome);

private:
    static TBrowserSetup Run(const TRequest &request);

    QThread FThread;
    QObject *FWorker;
    int FPending = 0;
};
