#include "excel/WorksheetRun.h"

#include "engine/TranslationController.h"
#include "excel/SpreadsheetBridge.h"

#include <QFileInfo>
#include <QTime>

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

TWorksheetRun::TWorksheetRun(TTranslationController *controller, TSpreadsheetBridge *bridge, QObject *parent)
    : QObject(parent)
    , FController(controller)
    , FBridge(bridge)
{
    FStep.setSingleShot(true);
    connect(&FStep, &QTimer::timeout, this, &TWorksheetRun::Step);
    // Quitting ends the run at once, so that the office's window is given
    // back before the program goes.
    connect(FController, &TTranslationController::terminating, this, [this] {
        FStopping = true;
        if (IsRunning() && FStarted && !FJob)
            Finish(TOutcome::Stopped);
    });
}

TWorksheetRun::~TWorksheetRun()
{
    if (IsRunning() && FStarted)
        Finish(TOutcome::Stopped);
}

bool TWorksheetRun::Start(const TWorksheetChoice &choice)
{
    if (FStarted || !FController->Hold(this))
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
}

// Finds the workbook and the worksheet by their exact names, makes the
// backup and locks the workbook's window; the first cell follows on the
// event loop.
void TWorksheetRun::Begin()
{
    if (!IsRunning())
        return;
    if (FStopping || FController->Terminated()) {
        Finish(TOutcome::Stopped);
        return;
    }
    try {
        FApp = FBridge->Attach();
    } catch (const ESpreadsheetError &e) {
        FError = e.Message();
        Finish(TOutcome::NoOffice, e.Message());
        return;
    }
    try {
        const QStringList books = FApp->WorkbookNames();
        const qsizetype book = books.indexOf(FChoice.Workbook);
        if (book < 0) {
            Finish(TOutcome::Done);
            return;
        }
        FWorkbookFound = true;
        FBook = FApp->Workbook(int(book));
        if (FChoice.Backup) {
            const QString path = BackupPath(FBook->FullName(), QTime::currentTime());
            try {
                FBook->SaveCopyAs(path);
            } catch (const ESpreadsheetError &e) {
                FBackupFailed = true;
                throw ESpreadsheetError(u"%1: %2"_s.arg(path, e.Message()));
            }
            FBackupFile = path;
        }
        const qsizetype sheet = FBook->SheetNames().indexOf(FChoice.Worksheet);
        if (sheet < 0) {
            Finish(TOutcome::Done);
            return;
        }
        FWorksheetFound = true;
        FSheet = FBook->Sheet(int(sheet));
        FBook->SetWindowEnabled(false);
        FWindowDisabled = true;
        // Rows past the last used one hold nothing, so no range can ask
        // for an endless scan.
        const int rowLimit =
            FChoice.Mode == TSelectionMode::Rows ? qMax(1, FSheet->UsedRows()) : DefaultRowLimit;
        FNumbers = ParseSelection(FChoice.Mode, FChoice.Selection, rowLimit);
    } catch (const ESpreadsheetError &e) {
        Finish(TOutcome::Failed, e.Message());
        return;
    } catch (const ESelectionError &e) {
        Finish(TOutcome::Failed, QString::fromUtf8(e.what()));
        return;
    }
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
    if (!IsRunning())
        return;
    if (FStopping || FController->Terminated()) {
        Finish(TOutcome::Stopped);
        return;
    }
    if (FIndex >= FNumbers.size()) {
        Finish(TOutcome::Done);
        return;
    }
    const int row = Row();
    const int column = Column();
    QString text;
    try {
        text = FSheet->CellText(row, column);
    } catch (const ESpreadsheetError &e) {
        Finish(TOutcome::Failed, e.Message());
        return;
    }
    ++FK;
    ++FCellsRead;
    if (text.isEmpty()) {
        if (++FEmpty >= EMPTY_RUN_LIMIT)
            NextNumber();
        else
            Schedule(0);
        return;
    }
    FEmpty = 0;
    FCellRow = row;
    FCellColumn = column;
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
    if (!IsRunning())
        return;
    FRequestCount += job->RequestCount();
    FFailedCount += job->FailedParts();
    FPartCount += job->PartCount();
    if (FFirstFailure.isEmpty())
        FFirstFailure = job->FirstFailure();
    if (FController->Terminated()) {
        Finish(TOutcome::Stopped);
        return;
    }
    const QString result = CellResult(job->Result(), FCellText);
    // A cell none of whose parts came back keeps its text, and gets no
    // comment that only repeats it.
    if (!BlankResult(result) && job->FailedParts() < job->PartCount()) {
        try {
            // The comment names its cell; a column past the last named one
            // has no address and ends the run.
            QString address;
            if (FChoice.AsComment) {
                address = ColumnLetters(FCellColumn) + QString::number(FCellRow);
                FSheet->DeleteComment(address);
                FSheet->AddComment(address, result);
                FSheet->HideComment(address);
            } else {
                FSheet->SetCellText(FCellRow, FCellColumn, result);
            }
            ++FCellsTranslated;
            try {
                if (address.isEmpty())
                    address = ColumnLetters(FCellColumn) + QString::number(FCellRow);
                FSheet->Select(address);
            } catch (const ESelectionError &) {
                // The selection only shows where the run is.
            } catch (const ESpreadsheetError &) { }
        } catch (const ESpreadsheetError &e) {
            Finish(TOutcome::Failed, e.Message());
            return;
        } catch (const ESelectionError &e) {
            Finish(TOutcome::Failed, QString::fromUtf8(e.what()));
            return;
        }
    }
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

void TWorksheetRun::Finish(TOutcome outcome, const QString &error)
{
    if (!IsRunning())
        return;
    FStep.stop();
    if (FWindowDisabled) {
        FWindowDisabled = false;
        try {
            FBook->SetWindowEnabled(true);
        } catch (const ESpreadsheetError &) {
            // The office is gone, and its window with it.
        }
    }
    FSheet.reset();
    FBook.reset();
    FApp.reset();
    FOutcome = outcome;
    if (!error.isEmpty())
        FError = error;
    FController->Release(this);
    Q_EMIT finished();
}
