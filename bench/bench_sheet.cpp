// The spreadsheet bridge's cost per cell: a column of 2,000 texts in a
// workbook open in a private headless LibreOffice, translated by the
// worksheet run against the loopback service, which answers at once; once
// over the cells and once into comments. The run's pause between columns is
// set to 0 here; each cell is read, sent, written and selected as in the
// program. Prints the time per cell beside the number of requests.
// Usage: bench_sheet [CELLS]   (default 2000)

#include "engine/TranslationController.h"
#include "spreadsheet/PrivateOffice.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "spreadsheet/WorksheetRun.h"
#include "support/TestService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int cells = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    if (cells < 1) {
        std::fprintf(stderr, "usage: bench_sheet [CELLS]\n");
        return 2;
    }

    QTemporaryDir folder;
    const QString book = folder.filePath(u"bench.csv"_s);
    QFile csv(book);
    if (!csv.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 1; i <= cells; ++i)
        csv.write(u"text of cell %1\n"_s.arg(i).toUtf8());
    csv.close();

    TPrivateOffice office;
    QString error;
    QElapsedTimer started;
    started.start();
    if (!office.Start(&error)) {
        std::fprintf(stderr, "bench_sheet: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("office started in %lld ms\n", static_cast<long long>(started.elapsed()));
    const auto bridge = office.Bridge();
    const auto attached = bridge->Attach();
    const auto workbook = attached->OpenWorkbook(book);

    TTestService service;
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    controller.ApplySettings(settings);

    std::printf("%-8s %8s %9s %10s %12s\n", "mode", "cells", "requests", "total ms", "ms per cell");
    for (const bool asComment : {false, true}) {
        TWorksheetChoice choice;
        choice.Workbook = workbook->Name();
        choice.Worksheet = workbook->SheetNames().value(0);
        choice.Selection = u"A"_s;
        choice.SrcCode = u"en"_s;
        choice.DstCode = u"de"_s;
        choice.AsComment = asComment;
        TWorksheetRun run(&controller, bridge.get());
        run.SetPauseMs(0);
        QObject::connect(&run, &TWorksheetRun::finished, &app, [] { QCoreApplication::exit(0); });
        service.ClearRequests();
        QElapsedTimer timer;
        timer.start();
        run.Start(choice);
        QCoreApplication::exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (run.Outcome() != TWorksheetRun::TOutcome::Done) {
            std::fprintf(stderr, "bench_sheet: the run ended: %s\n", qPrintable(run.Error()));
            return 1;
        }
        std::printf("%-8s %8d %9d %10.0f %12.2f\n", asComment ? "comment" : "replace", run.CellsTranslated(),
            int(service.Requests().size()), ms, ms / qMax(1, run.CellsTranslated()));
    }
    workbook->Close();
    return 0;
}
