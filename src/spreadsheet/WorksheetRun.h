#pragma once

#include "spreadsheet/Selection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class TSpreadsheetBridge;
class TSpreadsheetOffice;
class TTranslationController;
class TTranslationJob;

// Consecutive empty cells after which the scan of one column or row ends.
inline constexpr int EMPTY_RUN_LIMIT = 30;

// What a worksheet run translates and how.
struct TWorksheetChoice
{
    QString Workbook; // the workbook's name, exactly as the office shows it
    QString Worksheet; // the worksheet's name, exactly
    TSelectionMode Mode = TSelectionMode::Columns;
    QString Selection; // "A,B-D" or "2,4-7"
    QString SrcCode;
    QString DstCode;
    bool AsComment = false; // results as hidden comments, else over the cells' text
    bool Backup = false; // a copy of the workbook first, beside it
};

// The backup's path: the workbook's folder, the time of day as hhmmss, "_"
// and the workbook's file name; a bare name for a workbook never saved.
QString BackupPath(const QString &fullName, const QTime &time);

// Translates the chosen columns or rows of a worksheet open in the office,
// cell by cell, each cell's text alone: a job on the event loop that holds the
// translation controller from start to end. Each column or row is scanned from
// its first cell until EMPTY_RUN_LIMIT empty cells in a row; each result goes
// over the cell's text or into a hidden comment. The workbook's window takes
// no input while the run goes on, and takes it again however the run ends.
// Every call into the office is a question to the office's thread, one cell
// after another; the event loop never waits for the office, and Stop ends a
// run whose office does not answer at once.
class TWorksheetRun : public QObject
{
    Q_OBJECT

public:
    enum class TOutcome
    {
        Running,
        NoOffice, // no office to attach to: nothing happened
        Done, // every chosen column or row scanned (or the workbook or sheet was not there)
        Stopped, // Stop() or the program quitting ended it early
        Failed, // an error ended it; Error() says which
    };

    // The run asks the office through office, or through a thread of its own
    // over bridge.
    TWorksheetRun(TTranslationController *controller, TSpreadsheetOffice *office, QObject *parent = nullptr);
    TWorksheetRun(TTranslationController *controller, TSpreadsheetBridge *bridge, QObject *parent = nullptr);
    ~TWorksheetRun() override;

    // Pause after each column or row, 100 ms unless set otherwise.
    void SetPauseMs(int ms) { FPauseMs = ms; }

    // False, and nothing starts, while the controller is busy. Otherwise
    // finished() follows, also when there is no office.
    bool Start(const TWorksheetChoice &choice);
    // Comment or replace, for the cells from the next one on.
    void SetAsComment(bool asComment) { FChoice.AsComment = asComment; }
    // Ends the run at the next cell, or at once while the office is asked;
    // what was written stays, and what the office was still to do for the
    // run (a backup, a cell) is not done.
    void Stop();

    TOutcome Outcome() const { return FOutcome; }
    bool IsRunning() const { return FOutcome == TOutcome::Running; }
    // Whether a question to the office is unanswered.
    bool Asking() const { return FAsking; }
    QString Error() const { return FError; }
    bool BackupFailed() const { return FBackupFailed; }
    QString BackupFile() const { return FBackupFile; } // empty when no backup was made
    bool WorkbookFound() const { return FWorkbookFound; }
    bool WorksheetFound() const { return FWorksheetFound; }
    // The cells read that held text; the empty ones a scan passes are not
    // counted.
    int CellsRead() const { return FCellsRead; }
    int CellsTranslated() const { return FCellsTranslated; }
    int RequestCount() const { return FRequestCount; }
    int FailedCount() const { return FFailedCount; } // parts that kept their source text
    int PartCount() const { return FPartCount; }
    QString FirstFailure() const { return FFirstFailure; }
    // Why cells went through Apertium on this computer instead of the web
    // service; empty when none did.
    QString FellBack() const { return FFellBack; }

Q_SIGNALS:
    void progress(int cellsRead, int cellsTranslated);
    // The first cell that went through Apertium on this computer, and why.
    void fellBack(const QString &reason);
    void finished();

public:
    struct TSheetState;
    struct TOpened;

private:
    void Begin();
    void Opened(const TOpened &opened, const QString &error);
    void Step();
    void CellRead(const QString &text, const QString &error);
    void CellTranslated(TTranslationJob *job);
    void CellWritten(const QString &error);
    void NextNumber();
    void Finish(TOutcome outcome, const QString &error = {});
    void Finished();
    void Quit();
    void Schedule(int ms);
    int Row() const;
    int Column() const;

    TTranslationController *FController;
    std::unique_ptr<TSpreadsheetOffice> FOwnOffice;
    TSpreadsheetOffice *FOffice;
    TWorksheetChoice FChoice;
    int FPauseMs = 100;
    QTimer FStep;

    // The office's objects, used on the office's thread only.
    std::shared_ptr<TSheetState> FState;
    bool FAsking = false;
    bool FFinishing = false;
    TOutcome FEnding = TOutcome::Running;
    QList<int> FNumbers;
    qsizetype FIndex = 0; // the number being scanned
    int FK = 1; // the next cell along it
    int FEmpty = 0;
    int FCellRow = 0; // the cell being translated
    int FCellColumn = 0;
    QString FCellText;
    QPointer<TTranslationJob> FJob;

    TOutcome FOutcome = TOutcome::Running;
    bool FStopping = false;
    bool FStarted = false;
    QString FError;
    bool FBackupFailed = false;
    QString FBackupFile;
    bool FWorkbookFound = false;
    bool FWorksheetFound = false;
    int FCellsRead = 0;
    int FCellsTranslated = 0;
    int FRequestCount = 0;
    int FFailedCount = 0;
    int FPartCount = 0;
    QString FFirstFailure;
    QString FFellBack;
};
