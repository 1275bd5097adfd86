#include "spreadsheet/WorksheetRun.h"

#include "engine/TranslationController.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "spreadsheet/SpreadsheetOffice.h"

#include <QFileInfo>
#include <QTime>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Nothing is left of a result but characters up to the space.
bool BlankResult(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

// The text goes into the cell with the cell's own line breaks, and without
// the one the translation ends its last line with.
QString CellResult(QString result, const QString &source)
{
    result.replace(u"\r\n"_s, u"\n"_s);
    result.replace(u'\r', u'\n');
    if (!source.endsWith(u'\n') && !source.endsWith(u'\r'))
        while (result.endsWith(u'\n'))
            result.chop(1);
    return result;
}

} // namespace

QString BackupPath(const QString &fullName, const QTime &time)
{
    const QString stamp = time.toString(u"HHmmss"_s) + u'_';
    const qsizetype slash = fullName.lastIndexOf(u'/');
    if (slash < 0)
        return stamp + fullName;
    return fullName.left(slash + 1) + stamp + fullName.mid(slash + 1);
}

// The office's side of a run: what was attached, opened and locked.
struct TWorksheetRun::TSheetState
{
    std::unique_ptr<TSpreadsheetApp> App;
    std::unique_ptr<TWorkbook> Book;
    std::unique_ptr<TWorksheet> Sheet;
    bool WindowDisabled = false;
    // Set on the event loop when the run ends: what is still queued for the
    // office then writes nothing, neither a backup nor a cell.
    std::atomic<bool> Ended = false;

    // Gives the workbook's window back and lets go of the office.
    void Release()
    {
        if (WindowDisabled) {
            WindowDisabled = false;
            try {
                Book->SetWindowEnabled(true);
            } catch (const ESpreadsheetError &) {
                // The office is gone, and its window with it.
            }
        }
        Sheet.reset();
        Book.reset();
        App.reset();
    }
};

// What the start of a run found in the office.
struct TWorksheetRun::TOpened
{
    bool NoOffice = false;
    bool WorkbookFound = false;
    bool WorksheetFound = false;
    bool BackupFailed = false;
    QString BackupFile;
    QList<int> Numbers;
    QString Error;
};

namespace {

// Finds the workbook and the worksheet, makes the backup and locks the
// workbook's window; on the office's thread.
void OpenSheet(
    TWorksheetRun::TSheetState &state, const TWorksheetChoice &choice, TWorksheetRun::TOpened &opened)
{
    const QStringList books = state.App->WorkbookNames();
    const qsizetype book = books.indexOf(choice.Workbook);
    if (book < 0)
        return;
    opened.WorkbookFound = true;
    state.Book = state.App->Workbook(int(book));
    if (state.Ended)
        return;
    if (choice.Backup) {
        const QString path = BackupPath(state.Book->FullName(), QTime::currentTime());
        try {
            state.Book->SaveCopyAs(path);
        } catch (const ESpreadsheetError &e) {
            opened.BackupFailed = true;
            throw ESpreadsheetError(u"%1: %2"_s.arg(path, e.Message()));
        }
        opened.BackupFile = path;
    }
    const qsizetype sheet = state.Book->SheetNames().indexOf(choice.Worksheet);
    if (sheet < 0)
        return;
    opened.WorksheetFound = true;
    state.Sheet = state.Book->Sheet(int(sheet));
    if (state.Ended)
        return;
    state.Book->SetWindowEnabled(false);
    state.WindowDisabled = true;
    // Rows past the last used one hold nothing, so no range can ask for an
    // endless scan.
    const int rowLimit =
        choice.Mode == TSelectionMode::Rows ? qMax(1, state.Sheet->UsedRows()) : DefaultRowLimit;
    opened.Numbers = ParseSelection(choice.Mode, choice.Selection, rowLimit);
}

} // namespace

TWorksheetRun::TWorksheetRun(TTranslationController *controller, TSpreadsheetOffice *office, QObject *parent)
    : QObject(parent)
    , FController(controller)
    , FOffice(office)
{
    FStep.setSingleShot(true);
    connect(&FStep, &QTimer::timeout, this, &TWorksheetRun::Step);
    // Quitting ends the run at once, so that the office's window is given
    // back before the program goes.
    connect(FController, &TTranslationController::terminating, this, [this] {
        FStopping = true;
        if (IsRunning() && FStarted && !FJob)
            Quit();
    });
}

TWorksheetRun::TWorksheetRun(TTranslationController *controller, TSpreadsheetBridge *bridge, QObject *parent)
    : TWorksheetRun(controller, static_cast<TSpreadsheetOffice *>(nullptr), parent)
{
    FOwnOffice = std::make_unique<TSpreadsheetOffice>(bridge);
    FOffice = FOwnOffice.get();
}

TWorksheetRun::~TWorksheetRun()
{
    if (IsRunning() && FStarted) {
        Finish(TOutcome::Stopped);
        Finished();
    }
    // An office of the run's own gives the window back before it goes.
    FOwnOffice.reset();
}

bool TWorksheetRun::Start(const TWorksheetChoice &choice)
{
    // The run is kept in the history as one entry: the workbook and sheet.
    const THistoryNote note {TEntryKind::Worksheet, choice.Workbook + u" / "_s + choice.Worksheet};
    if (FStarted || !FController->Hold(this, note))
        return false;
    FStarted = true;
    FChoice = choice;
    // Whoever started the run hears of its end only after this returned.
    QMetaObject::invokeMethod(this, &TWorksheetRun::Begin, Qt::QueuedConnection);
    return true;
}

void TWorksheetRun::Stop()
{
    FStopping = true;
    // An office that does not answer does not hold the run.
    if (FAsking)
        Finish(TOutcome::Stopped);
}

// Finds the workbook and the worksheet by their exact names, makes the
// backup and locks the workbook's window; the first cell follows.
void TWorksheetRun::Begin()
{
    if (!IsRunning() || FFinishing)
        return;
    if (FStopping || FController->Terminated()) {
        Finish(TOutcome::Stopped);
        return;
    }
    FState = std::make_shared<TSheetState>();
    FAsking = true;
    FOffice->Ask<TOpened>(
        this,
        [state = FState, choice = FChoice](TSpreadsheetBridge &bridge) {
            TOpened opened;
            if (state->Ended)
                return opened;
            try {
                state->App = bridge.Attach();
            } catch (const ESpreadsheetError &e) {
                opened.NoOffice = true;
                opened.Error = e.Message();
                return opened;
            }
            try {
                OpenSheet(*state, choice, opened);
            } catch (const ESpreadsheetError &e) {
                opened.Error = e.Message();
            } catch (const ESelectionError &e) {
                opened.Error = QString::fromUtf8(e.what());
            }
            return opened;
        },
        [this](const TOpened &opened, const QString &error) { Opened(opened, error); });
}

void TWorksheetRun::Opened(const TOpened &opened, const QString &error)
{
    FAsking = false;
    if (!IsRunning() || FFinishing)
        return;
    // What the office's thread could not report with its exception.
    FWorkbookFound = opened.WorkbookFound;
    FWorksheetFound = opened.WorksheetFound;
    FBackupFile = opened.BackupFile;
    FBackupFailed = opened.BackupFailed;
    if (!error.isEmpty() || !opened.Error.isEmpty()) {
        const QString said = error.isEmpty() ? opened.Error : error;
        FError = said;
        Finish(opened.NoOffice ? TOutcome::NoOffice : TOutcome::Failed, said);
        return;
    }
    if (!FWorksheetFound) {
        Finish(TOutcome::Done);
        return;
    }
    FNumbers = opened.Numbers;
    FIndex = 0;
    FK = 1;
    FEmpty = 0;
    Schedule(0);
}

void TWorksheetRun::Schedule(int ms)
{
    FStep.start(ms);
}

int TWorksheetRun::Row() const
{
    return FChoice.Mode == TSelectionMode::Columns ? FK : FNumbers[FIndex];
}

int TWorksheetRun::Column() const
{
    return FChoice.Mode == TSelectionMode::Columns ? FNumbers[FIndex] : FK;
}

// One cell: read its text and, when there is any, send it.
void TWorksheetRun::Step()
{
    if (!IsRunning() || FFinishing)
        return;
    if (FStopping || FController->Terminated()) {
        Finish(TOutcome::Stopped);
        return;
    }
    if (FIndex >= FNumbers.size()) {
        Finish(TOutcome::Done);
        return;
    }
    FCellRow = Row();
    FCellColumn = Column();
    FAsking = true;
    FOffice->Ask<QString>(
        this,
        [state = FState, row = FCellRow, column = FCellColumn](
            TSpreadsheetBridge &) { return state->Sheet->CellText(row, column); },
        [this](const QString &text, const QString &error) { CellRead(text, error); });
}

void TWorksheetRun::CellRead(const QString &text, const QString &error)
{
    FAsking = false;
    if (!IsRunning() || FFinishing)
        return;
    if (!error.isEmpty()) {
        Finish(TOutcome::Failed, error);
        return;
    }
    if (FStopping || FController->Terminated()) {
        Finish(TOutcome::Stopped);
        return;
    }
    ++FK;
    if (text.isEmpty()) {
        if (++FEmpty >= EMPTY_RUN_LIMIT)
            NextNumber();
        else
            Schedule(0);
        return;
    }
    FEmpty = 0;
    ++FCellsRead;
    FCellText = text;
    TTranslationJob *job = FController->TranslateFor(this, text, FChoice.SrcCode, FChoice.DstCode);
    if (!job) {
        Finish(TOutcome::Stopped);
        return;
    }
    FJob = job;
    connect(job, &TTranslationJob::finished, this, [this, job] { CellTranslated(job); });
}

void TWorksheetRun::CellTranslated(TTranslationJob *job)
{
    FJob = nullptr;
    if (!IsRunning() || FFinishing)
        return;
    FRequestCount += job->RequestCount();
    FFailedCount += job->FailedParts();
    FPartCount += job->PartCount();
    if (FFirstFailure.isEmpty())
        FFirstFailure = job->FirstFailure();
    if (FFellBack.isEmpty() && !job->FellBack().isEmpty()) {
        FFellBack = job->FellBack();
        Q_EMIT fellBack(FFellBack);
    }
    if (FController->Terminated()) {
        Quit();
        return;
    }
    const QString result = CellResult(job->Result(), FCellText);
    // A cell none of whose parts came back keeps its text, and gets no
    // comment that only repeats it.
    if (BlankResult(result) || job->FailedParts() >= job->PartCount()) {
        Q_EMIT progress(FCellsRead, FCellsTranslated);
        Schedule(0);
        return;
    }
    // The comment names its cell; a column past the last named one has no
    // address and ends the run. The selection only shows where the run is,
    // so there it is passed over.
    QString address;
    try {
        address = ColumnLetters(FCellColumn) + QString::number(FCellRow);
    } catch (const ESelectionError &e) {
        if (FChoice.AsComment) {
            Finish(TOutcome::Failed, QString::fromUtf8(e.what()));
            return;
        }
    }
    FAsking = true;
    FOffice->Ask<bool>(
        this,
        [state = FState, row = FCellRow, column = FCellColumn, asComment = FChoice.AsComment, address,
            result](TSpreadsheetBridge &) {
            if (state->Ended)
                return false;
            if (asComment) {
                state->Sheet->DeleteComment(address);
                state->Sheet->AddComment(address, result);
                state->Sheet->HideComment(address);
            } else {
                state->Sheet->SetCellText(row, column, result);
            }
            if (!address.isEmpty()) {
                try {
                    state->Sheet->Select(address);
                } catch (const ESpreadsheetError &) { }
            }
            return true;
        },
        [this](bool, const QString &error) { CellWritten(error); });
}

void TWorksheetRun::CellWritten(const QString &error)
{
    FAsking = false;
    if (!IsRunning() || FFinishing)
        return;
    if (!error.isEmpty()) {
        Finish(TOutcome::Failed, error);
        return;
    }
    ++FCellsTranslated;
    Q_EMIT progress(FCellsRead, FCellsTranslated);
    Schedule(0);
}

// The scan of one column or row has ended: a pause, then the next.
void TWorksheetRun::NextNumber()
{
    Q_EMIT progress(FCellsRead, FCellsTranslated);
    ++FIndex;
    FK = 1;
    FEmpty = 0;
    Schedule(FPauseMs);
}

// The office gives the workbook's window back first, and the run ends when
// it has; when the office does not answer, the run ends at once and the
// window follows whenever the office answers again.
void TWorksheetRun::Finish(TOutcome outcome, const QString &error)
{
    if (!IsRunning() || FFinishing)
        return;
    FFinishing = true;
    FStep.stop();
    FEnding = outcome;
    if (!error.isEmpty())
        FError = error;
    const bool unanswered = FAsking;
    FAsking = false;
    std::shared_ptr<TSheetState> state = std::move(FState);
    if (state)
        state->Ended = true;
    FOffice->Ask<bool>(
        this,
        [state](TSpreadsheetBridge &) {
            if (state)
                state->Release();
            return true;
        },
        [this](bool, const QString &) { Finished(); });
    if (unanswered)
        Finished();
}

// Quitting does not wait for the office: the run ends now, and the office's
// thread, which the program lets finish before it goes, gives the window back.
void TWorksheetRun::Quit()
{
    Finish(TOutcome::Stopped);
    Finished();
}

void TWorksheetRun::Finished()
{
    if (!IsRunning())
        return;
    FOutcome = FEnding;
    FController->Release(this);
    Q_EMIT finished();
}
