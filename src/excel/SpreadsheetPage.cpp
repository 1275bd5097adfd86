/*
 * Connects the page's pickers, choices and button to the office and to one worksheet run at a
 * time. The lists are filled through short attaches to the office; pressing the button gathers the
 * choices, hands them to a run and turns the button into its Stop. FRun is the shared state: it is
 * set while a run goes on, decides what the button and Escape do, and is cleared when the run
 * reports its end. The run then works from the event loop, and its signals come back here to
 * update the status line and restore the button.
 */
#include "excel/SpreadsheetPage.h"

#include "app/FileDialogs.h"
#include "engine/FailureReasons.h"
#include "engine/TranslationController.h"
#include "excel/Selection.h"
#include "excel/SpreadsheetBridge.h"
#include "excel/WorksheetRun.h"
#include "languages/LanguageData.h"
#include "languages/LanguagePicker.h"
#include "languages/TextRows.h"
#include "look/QuSpeedButton.h"
#include "options/Options.h"
#include "platform/ErrorReport.h"
#include "ui_SpreadsheetPage.h"

#include <QKeyEvent>
#include <QShortcut>

using namespace Qt::StringLiterals;

TSpreadsheetPage::TSpreadsheetPage(
    TTranslationController *controller, TOptions *options, const TLangList *langs, QWidget *parent)
    : TQuPaintPanel(parent)
    , FController(controller)
    , FOptions(options)
    , FLangs(langs)
    , FBridge(CreateSpreadsheetBridge())
    , FUi(std::make_unique<Ui::TSpreadsheetPage>())
{
    FUi->setupUi(this);
    setMouseTracking(true);
    FPair = new TLanguagePair(this, QStringLiteral("2"), langs, 3, 190);
    for (TQuPaintPanel *line : {FUi->qupnl1, FUi->qupnl2, FUi->qupnl3, FUi->qupnl4})
        line->OnPaint = PaintPaneBorder;

    // The stored choices; the two radio buttons and the two check boxes
    // each exclude each other.
    (FOptions->transCol ? FUi->rbCol : FUi->rbRow)->setChecked(true);
    // The boxes are set before their handlers are connected below, so loading the options does not
    // write back into them.
    FUi->chkComment->setChecked(FOptions->asComment);
    FUi->chkReplace->setChecked(!FOptions->asComment);
    FUi->chkBackup->setChecked(FOptions->backup);
    // The option is written here alone, also when the other box was clicked. Ticking chkReplace
    // unticks chkComment, which stores asComment as false, tells the run and sets chkReplace to
    // true again; that changes nothing, so no further signal follows and the exchange ends.
    connect(FUi->chkComment, &QCheckBox::toggled, this, [this](bool on) {
        FUi->chkReplace->setChecked(!on);
        FOptions->asComment = on;
        // A run under way writes the cells from the next one on this way.
        if (FRun)
            FRun->SetAsComment(on);
    });
    connect(
        FUi->chkReplace, &QCheckBox::toggled, this, [this](bool on) { FUi->chkComment->setChecked(!on); });
    connect(FUi->rbCol, &QRadioButton::toggled, this, [this](bool on) { FOptions->transCol = on; });
    connect(FUi->chkBackup, &QCheckBox::toggled, this, [this](bool on) { FOptions->backup = on; });

    // Both pickers are pick-only; the edit boxes take only what a selection
    // is written with.
    for (QObject *control :
        std::initializer_list<QObject *> {FUi->cbbWorkbook, FUi->cbbWorksheet, FUi->edtCol, FUi->edtRow})
        control->installEventFilter(this);
    connect(FUi->cbbWorkbook, &QComboBox::activated, this, &TSpreadsheetPage::cbbWorkbookChange);

    FUi->btnTrans2->OnClick = [this](TQuSpeedButton *) {
        // While a run goes on the button is its Stop.
        if (FRun)
            StopRun();
        else
            btnTrans2Click();
    };
    // Escape works while the keyboard focus is on the page or a widget inside it.
    auto *stop =
        new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(stop, &QShortcut::activated, this, &TSpreadsheetPage::StopRun);
}

// The run is a child of the page, and children are deleted only after the page's own members.
// Deleting it here lets its destructor finish while the bridge and the form still exist, since its
// finished signal still leads to RunFinished.
TSpreadsheetPage::~TSpreadsheetPage()
{
    // A run still going gives the office's window back now.
    delete FRun.data();
}

// A text the section does not give keeps its former value. The section itself is stored as well,
// because the failure reason to look up is not known until a run ends.
void TSpreadsheetPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
    const std::pair<const char16_t *, QString *> texts[] = {{u"BTN_STOP", &FStopCaption},
        {u"MSG_SHEET_PROGRESS", &FProgressText}, {u"MSG_SHEET_DONE", &FDoneText},
        {u"MSG_SHEET_STOPPED", &FStoppedText}, {u"MSG_SHEET_ENDED", &FEndedText},
        {u"MSG_PARTS_FAILED", &FFailedText}};
    for (const auto &[key, text] : texts)
        if (section.Given(QString::fromUtf16(key)))
            *text = section.Value(QString::fromUtf16(key));
    FReasons = section;
}

// A run keeps a bare pointer to the bridge and attaches through it once it begins, so the bridge
// may be replaced only while no run is under way.
void TSpreadsheetPage::SetBridge(std::unique_ptr<TSpreadsheetBridge> bridge)
{
    FBridge = std::move(bridge);
}

TWorksheetRun *TSpreadsheetPage::Run() const
{
    return FRun.data();
}

QString TSpreadsheetPage::StatusText() const
{
    return FUi->lblExcelStatus->text();
}

bool TSpreadsheetPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TQuPaintPanel::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == FUi->cbbWorkbook || watched == FUi->cbbWorksheet)
        return !cbbSrcKeyPress(key->key(), key->text());
    // The edit boxes: each typed character passes the box's filter, which
    // may change it; keys without a character (arrows, Delete) work as usual,
    // and Escape stops a run. Control with a key types a control character,
    // which no filter lets through: copy, cut, paste and undo by keyboard
    // do nothing here.
    if (key->modifiers() & Qt::ControlModifier)
        return true;
    // Delete and Escape do carry a control character as their text, so the test for empty text
    // would not let them through.
    if (key->text().isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Escape)
        return false;
    auto *edit = static_cast<QLineEdit *>(watched);
    const QChar typed = key->text().front();
    const QChar passed = edit == FUi->edtCol ? FilterColumnKey(typed) : FilterRowKey(typed);
    if (passed.isNull())
        return true;
    // A character the filter leaves alone goes on to the edit box's own handling; a changed one is
    // put in here and the key press swallowed.
    if (passed == typed && key->text().size() == 1)
        return false;
    if (passed.unicode() == 8)
        edit->backspace();
    else
        edit->insert(QString(passed));
    return true;
}

// ---------------------------------------------------------------- lists

void TSpreadsheetPage::RefreshWorkbookList()
{
    QComboBox *books = FUi->cbbWorkbook;
    // Read before clear(), which empties the current text as well.
    QString kept = books->currentText();
    books->clear();
    std::unique_ptr<TSpreadsheetApp> app;
    try {
        app = FBridge->Attach();
    } catch (const ESpreadsheetError &) {
        // No office: an empty list, and nothing said.
        return;
    }
    try {
        books->addItems(app->WorkbookNames());
        // Filling an empty combo box selects its first entry; this undoes it, so a workbook is
        // chosen only if the search below finds it.
        books->setCurrentIndex(-1);
        if (kept.trimmed().isEmpty())
            kept = app->ActiveWorkbookName();
    } catch (const ESpreadsheetError &e) {
        ShowError(this, e.Message());
        return;
    }
    // This attach ends before RefreshWorksheetList makes its own.
    app.reset();
    // The match covers the whole name but ignores case: a kept "book1.ods" finds "Book1.ods".
    const int found = books->findText(kept, Qt::MatchFixedString);
    if (kept.isEmpty() || found < 0)
        return;
    books->setCurrentIndex(found);
    // Setting the index from code does not emit activated, so the worksheets have to be refreshed
    // explicitly.
    RefreshWorksheetList(kept);
}

// Attaches anew and looks the workbook up by name, because its position may have changed since the
// list was filled. If no name matches, the worksheet list stays empty.
void TSpreadsheetPage::RefreshWorksheetList(const QString &workbookName)
{
    QComboBox *sheets = FUi->cbbWorksheet;
    QString kept = sheets->currentText();
    sheets->clear();
    try {
        const std::unique_ptr<TSpreadsheetApp> app = FBridge->Attach();
        const QStringList books = app->WorkbookNames();
        for (qsizetype i = 0; i < books.size(); ++i) {
            if (books[i].toUpper() != workbookName.toUpper())
                continue;
            const std::unique_ptr<TWorkbook> book = app->Workbook(int(i));
            sheets->addItems(book->SheetNames());
            sheets->setCurrentIndex(-1);
            if (kept.trimmed().isEmpty())
                kept = book->ActiveSheetName();
            const int found = sheets->findText(kept, Qt::MatchFixedString);
            if (!kept.isEmpty() && found >= 0)
                sheets->setCurrentIndex(found);
            break;
        }
    } catch (const ESpreadsheetError &e) {
        // The office went away since the workbooks were listed.
        ShowError(this, e.Message());
    }
}

void TSpreadsheetPage::cbbWorkbookChange()
{
    RefreshWorksheetList(FUi->cbbWorkbook->currentText());
}

// ---------------------------------------------------------------- run

void TSpreadsheetPage::btnTrans2Click()
{
    if (FController->Busy() || FRun)
        return;
    setFocus();
    FUi->btnTrans2->SetStatusDown(false);
    const int s = FPair->Source()->currentIndex();
    const int d = FPair->Destination()->currentIndex();
    // Index 0 is accepted as a source but not as a destination: 0 and 1 go on, 0 and 0 return
    // without storing anything.
    if (s < 0 || d <= 0 || s >= FLangs->Size() || d >= FLangs->Size())
        return;
    StoreLastLanguages(s, d);

    TWorksheetChoice choice;
    choice.Workbook = FUi->cbbWorkbook->currentText();
    choice.Worksheet = FUi->cbbWorksheet->currentText();
    choice.Mode = FUi->rbCol->isChecked() ? TSelectionMode::Columns : TSelectionMode::Rows;
    // The text is passed on unchecked. The run parses it after it has begun, so a bad selection
    // comes back as a failed outcome in RunFinished.
    choice.Selection = (FUi->rbCol->isChecked() ? FUi->edtCol : FUi->edtRow)->text();
    choice.SrcCode = FLangs->At(s).Code;
    choice.DstCode = FLangs->At(d).Code;
    choice.AsComment = FUi->chkComment->isChecked();
    choice.Backup = FUi->chkBackup->isChecked();

    auto *run = new TWorksheetRun(FController, FBridge.get(), this);
    // A refused start has queued nothing, so the run can be deleted directly.
    if (!run->Start(choice)) {
        delete run;
        return;
    }
    // Start only queues the run's first step, so the end of the run cannot be signalled before
    // FRun is set and the connections below are made.
    FRun = run;
    FUi->lblExcelStatus->clear();
    FTransCaption = FUi->btnTrans2->Caption();
    FUi->btnTrans2->SetCaption(FStopCaption);
    connect(run, &TWorksheetRun::progress, this, &TSpreadsheetPage::ShowProgress);
    connect(run, &TWorksheetRun::finished, this, &TSpreadsheetPage::RunFinished);
    Q_EMIT runStarted();
}

// Only asks for the end: the run looks at the request before its next cell, so a cell already
// being translated is still written. The button gets its caption back in RunFinished.
void TSpreadsheetPage::StopRun()
{
    if (FRun)
        FRun->Stop();
}

void TSpreadsheetPage::ShowProgress(int cellsRead, int cellsTranslated)
{
    // Each arg fills the lowest-numbered marker left, so %1 is the cells read and %2 those
    // translated: "%1 read, %2 done" with 12 and 7 gives "12 read, 7 done".
    FUi->lblExcelStatus->setText(FProgressText.arg(cellsRead).arg(cellsTranslated));
}

void TSpreadsheetPage::RunFinished()
{
    TWorksheetRun *run = FRun;
    if (!run)
        return;
    // Cleared before anything is announced, so that whoever hears runFinished finds the page ready
    // for another run.
    FRun = nullptr;
    // The run is still inside the call that emitted finished, so it must not be deleted before
    // control is back in the event loop.
    run->deleteLater();
    FUi->btnTrans2->SetCaption(FTransCaption);
    FUi->btnTrans2->SetStatusDown(false);

    using O = TWorksheetRun::TOutcome;
    QString status;
    switch (run->Outcome()) {
    case O::NoOffice:
    case O::Running:
        break;
    case O::Done:
        // A run also ends as Done when the workbook or the worksheet was not found; the status
        // then stays empty.
        if (run->WorksheetFound())
            status = FDoneText.arg(run->CellsRead()).arg(run->CellsTranslated());
        break;
    case O::Stopped:
        status = FStoppedText.arg(run->CellsRead()).arg(run->CellsTranslated());
        break;
    case O::Failed:
        status = FEndedText.arg(run->Error());
        break;
    }
    // These counts are parts of texts, not cells, and can follow any outcome: 2 failed parts of 5
    // are added after the cell counts. With no status before them, the leading space is trimmed
    // below.
    if (run->FailedCount() > 0) {
        const QString reason =
            TranslateReason(run->FirstFailure(), [this](const QString &key) { return FReasons.Value(key); });
        status += u' ' + FFailedText.arg(run->FailedCount()).arg(run->PartCount()).arg(reason);
    }
    // A backup that could not be written is said as the office put it, in
    // a message box; no cell was touched.
    if (run->BackupFailed()) {
        // Drops the text of the failed outcome, which would repeat the error shown in the box.
        status.clear();
        ShowError(this, run->Error());
    }
    FUi->lblExcelStatus->setText(status.trimmed());
    Q_EMIT runFinished();
}

// A store that cannot be written was said once at start; the saves made on
// the way are not said again.
void TSpreadsheetPage::StoreLastLanguages(int source, int destination)
{
    // The choice holds for this session even when saving it fails.
    FOptions->lastSource = source;
    FOptions->lastDestination = destination;
    QString error;
    if (!FOptions->SaveLastLanguages(&error) && FOptions->saveRefusal.isEmpty())
        ReportError(error);
}
