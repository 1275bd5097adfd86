/*
 * Takes one worksheet translation from the request to an exit code. The file and the selection are
 * checked first, so that a bad request ends with ExitUsage before an office is started. The
 * workbook is then opened through the private office's bridge, and a TWorksheetRun with a
 * TTranslationController works on it while the event loop runs; its signals feed the progress line
 * and end the loop. Afterwards the workbook is saved and closed, the office is stopped, and what
 * the run reports decides the exit code.
 */
#include "cli/CliSheet.h"

#include "backend/ServiceSettings.h"
#include "cli/CliInput.h"
#include "engine/TranslationController.h"
#include "platform/Backends.h"
#include "platform/QuitSignals.h"
#include "spreadsheet/PrivateOffice.h"
#include "spreadsheet/Selection.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "spreadsheet/WorksheetRun.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The selection is read before an office is started for it.
bool CheckSelection(const TSheetRequest &request)
{
    try {
        // An empty list and a thrown ESelectionError both fall through to the message below, so
        // the caller only has to test the result.
        const QList<int> numbers =
            ParseSelection(request.Rows ? TSelectionMode::Rows : TSelectionMode::Columns, request.Selection);
        if (!numbers.isEmpty())
            return true;
    } catch (const ESelectionError &) { }
    PrintError(request.Rows ? u"--rows \"%1\" names no rows; write them as 2,4-7"_s.arg(request.Selection)
                            : u"--columns \"%1\" names no columns from A to IV; write them as B,D-F"_s.arg(
                                request.Selection));
    return false;
}

} // namespace

int RunSheetTranslation(
    const TSheetRequest &request, const TServiceSettings &settings, bool verbose, THistory *history)
{
    const QFileInfo info(request.Book);
    if (!info.exists() || info.isDir()) {
        PrintError(u"cannot read %1: no such file"_s.arg(request.Book));
        return ExitUsage;
    }
    if (!info.isReadable() || !info.isWritable()) {
        PrintError(
            u"%1: the workbook must be readable and writable, as it is saved in place"_s.arg(request.Book));
        return ExitUsage;
    }
    if (!CheckSelection(request))
        return ExitUsage;

    // Declared before bridge, app and book: an early return destroys locals in reverse order, so
    // the office goes last.
    TPrivateOffice office;
    QString error;
    if (!office.Start(&error)) {
        PrintError(u"--sheet needs LibreOffice Calc: %1"_s.arg(error));
        return ExitOfficeFailed;
    }
    const std::unique_ptr<TSpreadsheetBridge> bridge = office.Bridge();
    std::unique_ptr<TSpreadsheetApp> app;
    std::unique_ptr<TWorkbook> book;
    try {
        app = bridge->Attach();
        office.NoteDocument(info.absoluteFilePath());
        book = app->OpenWorkbook(info.absoluteFilePath());
        const QStringList sheets = book->SheetNames();
        // The name must match exactly, case included: "sheet1" does not find "Sheet1".
        if (!sheets.contains(request.Worksheet)) {
            PrintError(u"%1 has no worksheet \"%2\"; its worksheets: %3"_s.arg(
                request.Book, request.Worksheet, sheets.join(u", "_s)));
            return ExitUsage;
        }
    } catch (const ESpreadsheetError &e) {
        PrintError(u"cannot open %1: %2"_s.arg(request.Book, e.Message()));
        return ExitOfficeFailed;
    }

    TTranslationController controller;
    controller.SetHistory(history);
    controller.ApplySettings(settings);
    TWorksheetRun run(&controller, bridge.get());
    TWorksheetChoice choice;
    choice.Workbook = book->Name();
    choice.Worksheet = request.Worksheet;
    choice.Mode = request.Rows ? TSelectionMode::Rows : TSelectionMode::Columns;
    choice.Selection = request.Selection;
    choice.SrcCode = request.From;
    choice.DstCode = request.To;
    choice.AsComment = request.AsComment;
    choice.Backup = request.Backup;

    // The progress line rewrites itself with a carriage return, which suits only a terminal; with
    // stderr in a file or a pipe, or with verbose, it is left out.
    const bool showProgress = ::isatty(STDERR_FILENO) == 1 && !verbose;
    QObject::connect(&run, &TWorksheetRun::progress, &run, [showProgress](int read, int translated) {
        if (showProgress) {
            std::fprintf(stderr, "\rquillory-cli: %d cells read, %d translated", read, translated);
            std::fflush(stderr);
        }
    });
    // The progress line has no line break at its end, so it is erased before the message is
    // printed over it.
    QObject::connect(&run, &TWorksheetRun::fellBack, &run, [showProgress](const QString &reason) {
        if (showProgress)
            std::fprintf(stderr, "\r\033[K");
        PrintFellBack(reason);
    });
    // Ctrl+C ends the run at the next cell; what was written is saved.
    bool interrupted = false;
    const std::unique_ptr<TQuitSignals> quitSignals = CreateQuitSignals();
    // The lambda holds references to interrupted and run; both are declared before quitSignals and
    // so outlive it.
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &run, [&] {
        interrupted = true;
        run.Stop();
    });
    QObject::connect(&run, &TWorksheetRun::finished, &run, [] { QCoreApplication::exit(0); });
    run.Start(choice);
    // Blocks until the finished handler calls exit. The loop's own result is ignored; the outcome
    // is read from run.
    QCoreApplication::exec();
    if (showProgress)
        std::fprintf(stderr, "\r\033[K");

    int status = ExitOk;
    if (run.Outcome() == TWorksheetRun::TOutcome::Failed) {
        // An office that went takes the cells it held with it; the file is
        // as it was before the run.
        if (office.Ended(5000)) {
            PrintError(u"LibreOffice ended during the run: the %1 cells translated until then were lost, "
                       "and %2 was left as it was"_s.arg(run.CellsTranslated())
                           .arg(request.Book));
            book.reset();
            app.reset();
            office.Stop();
            return ExitOfficeFailed;
        }
        PrintError(run.Error());
        status = ExitOfficeFailed;
    }
    // An interrupted run is saved too, and so is a failed one whose office is still there, which
    // keeps the cells already written. Only a failed backup prevents the save.
    if (!run.BackupFailed()) {
        try {
            book->Save();
        } catch (const ESpreadsheetError &e) {
            PrintError(u"cannot save %1: %2"_s.arg(request.Book, e.Message()));
            status = ExitOfficeFailed;
        }
    }
    if (!run.BackupFile().isEmpty())
        PrintError(u"backup: %1"_s.arg(run.BackupFile()));
    if (verbose)
        PrintError(u"%1 cells read, %2 translated, %3 requests"_s.arg(run.CellsRead())
                       .arg(run.CellsTranslated())
                       .arg(run.RequestCount()));
    try {
        book->Close();
    } catch (const ESpreadsheetError &) {
        // The office is stopped next, whatever it holds.
    }
    // The workbook and the application are released while their office still runs, and only then
    // is it stopped.
    book.reset();
    app.reset();
    office.Stop();

    // The order ranks the results: an office or save failure hides failed parts, and these hide an
    // interruption. A run stopped by Ctrl+C with 2 of 10 parts failed returns ExitRequestsFailed
    // and does not print "interrupted".
    if (status != ExitOk)
        return status;
    if (run.FailedCount() > 0) {
        PrintError(u"%1 of %2 parts could not be translated: %3."_s.arg(run.FailedCount())
                       .arg(run.PartCount())
                       .arg(run.FirstFailure()));
        return ExitRequestsFailed;
    }
    if (interrupted) {
        PrintError(u"interrupted"_s);
        return ExitInterrupted;
    }
    return ExitOk;
}
