#pragma once

#include "languages/LanguageData.h"
#include "look/QuPanel.h"

#include <QPointer>

#include <memory>

class TLangList;
class TLanguagePair;
class TSpreadsheetBridge;
class TSpreadsheetOffice;
class TTranslationController;
class TWorksheetRun;
struct TOptions;
namespace Ui {
class TSpreadsheetPage;
}

// The spreadsheet page: the workbook and worksheet pickers, the columns or
// rows to translate, the language pickers, and whether results go into the
// cells or into comments. Its Translate runs over the chosen worksheet in the
// user's office, cell by cell, and shows how far it got below. The office is
// asked from a thread of its own: while it does not answer, the page says so
// and stays usable.
class TSpreadsheetPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    TSpreadsheetPage(TTranslationController *controller, TOptions *options, const TLangList *langs,
        QWidget *parent = nullptr);
    ~TSpreadsheetPage() override;

    TLanguagePair *Languages() const { return FPair; }
    void retranslate(const TLanguageSection &section);

    // The way to the office; the user's own unless a test puts another.
    void SetBridge(std::unique_ptr<TSpreadsheetBridge> bridge);

    // Fills the workbook picker from the office, keeping the choice made
    // so far while it is there, and then the worksheet picker, once the
    // office answered.
    void RefreshWorkbookList();
    void RefreshWorksheetList(const QString &workbookName);
    // Whether a question to the office is unanswered.
    bool AskingOffice() const;
    void cbbWorkbookChange();

    void btnTrans2Click();
    // Translate as clicked (Stop while a run goes on), as the translate
    // hotkey does; and the hint it shows.
    void ClickTranslate();
    void SetTranslateHint(const QString &hint);
    // Ends the run at the next cell; what was written stays.
    void StopRun();
    // The run under way, null when none.
    TWorksheetRun *Run() const;
    QString StatusText() const;

Q_SIGNALS:
    // A run started, and ended with whatever outcome.
    void runStarted();
    void runFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RunFinished();
    void ShowWaiting(bool waiting);
    void SetStatus(const QString &text);
    void ShowProgress(int cellsRead, int cellsTranslated);

    TTranslationController *FController;
    TOptions *FOptions;
    const TLangList *FLangs;
    std::unique_ptr<TSpreadsheetOffice> FOffice;
    // The latest list questions; older answers are dropped.
    int FBookQuestion = 0;
    int FSheetQuestion = 0;
    QString FStatus; // what the status line says when not waiting
    std::unique_ptr<Ui::TSpreadsheetPage> FUi;
    TLanguagePair *FPair = nullptr;
    QPointer<TWorksheetRun> FRun;
    QString FTransCaption;
    QString FStopCaption = QStringLiteral("Stop");
    QString FProgressText = QStringLiteral("Translating… %1 cells read, %2 translated");
    QString FDoneText = QStringLiteral("%1 cells read, %2 translated.");
    QString FStoppedText = QStringLiteral("Stopped: %1 cells read, %2 translated.");
    QString FEndedText = QStringLiteral("The translation ended at an error: %1");
    QString FFailedText = QStringLiteral("%1 of %2 parts could not be translated: %3.");
    QString FSwapDetectText = QStringLiteral("Automatic detection cannot be the language to translate into.");
    QString FWaitingText = QStringLiteral("Waiting for LibreOffice…");
    QString FFellBackText = QStringLiteral(
        "The web service could not be reached (%1): translated with Apertium on this computer.");
    TLanguageSection FReasons;
};
