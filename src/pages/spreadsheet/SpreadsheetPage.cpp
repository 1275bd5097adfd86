/*
 * Lets the user pick a workbook, a worksheet and columns or rows, and runs a translation over them
 * in the office. Questions to the office go through FOffice as a pair of functions: one works on
 * the bridge, the other brings its answer back to the widgets. The workbook answer leads on to the
 * worksheet question. A started run is held in FRun, which also decides whether the button means
 * Translate or Stop, until RunFinished clears it and composes the closing status. Status texts
 * pass through SetStatus, so that the waiting notice can be added and removed without losing them.
 */
#include "pages/spreadsheet/SpreadsheetPage.h"

#include "engine/TranslationController.h"
#include "http/FailureReasons.h"
#include "languages/LanguageData.h"
#include "look/BalloonTip.h"
#include "look/FileDialogs.h"
#include "look/LanguagePicker.h"
#include "look/QuSpeedButton.h"
#include "look/TextKeys.h"
#include "options/Options.h"
#include "platform/ErrorReport.h"
#include "spreadsheet/Selection.h"
#include "spreadsheet/SpreadsheetBridge.h"
#include "spreadsheet/SpreadsheetOffice.h"
#include "spreadsheet/WorksheetRun.h"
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
    , FUi(std::make_unique<Ui::TSpreadsheetPage>())
{
    // ShowWaiting and SetStatus use FOffice without a check, so an office has to exist from the
    // start.
    SetBridge(CreateSpreadsheetBridge());
    FUi->setupUi(this);
    setMouseTracking(true);
    FPair = new TLanguagePair(this, QStringLiteral("2"), langs, 3, 190);
    // The pickers keep their sizes and gaps at the row's left; Translate
    // keeps to the page's right edge.
    QWidget *previous = nullptr;
    // Counts layout positions from the front, so the pickers and gaps go in before whatever the
    // row already holds.
    int at = 0;
    for (QWidget *control :
        std::initializer_list<QWidget *> {FPair->Source(), FPair->SwapButton(), FPair->Destination()}) {
        // right() is x + width - 1, hence the extra 1: a control at 0 with width 100 has right()
        // 99, and a next one at 107 gives 107 - 99 - 1 = 7 pixels.
        if (previous)
            FUi->layLanguages->insertSpacing(at++, control->x() - previous->geometry().right() - 1);
        control->setFixedSize(control->size());
        FUi->layLanguages->insertWidget(at++, control);
        previous = control;
    }
    connect(FPair, &TLanguagePair::swapRefused, this, [this] {
        QWidget *swap = FPair->SwapButton();
        ShowBalloonTip(FSwapDetectText, swap->mapToGlobal(QPoint(swap->width() / 2, swap->height() / 2)),
            window()->font());
    });
    for (TQuPaintPanel *line : {FUi->qupnl1, FUi->qupnl2, FUi->qupnl3, FUi->qupnl4})
        ShowPaneBorder(line);

    // The stored choices; the two radio buttons and the two check boxes
    // each exclude each other.
    (FOptions->transCol ? FUi->rbCol : FUi->rbRow)->setChecked(true);
    // The boxes are set before their signals are connected, so that showing the stored choices
    // does not write them back.
    FUi->chkComment->setChecked(FOptions->asComment);
    FUi->chkReplace->setChecked(!FOptions->asComment);
    FUi->chkBackup->setChecked(FOptions->backup);
    // The two boxes set each other, but the chain ends by itself: setChecked with the state a box
    // already has emits no toggled.
    connect(FUi->chkComment, &QCheckBox::toggled, this, [this](bool on) {
        FUi->chkReplace->setChecked(!on);
        FOptions->asComment = on;
        // A run under way writes the cells from the next one on this way.
        if (FRun)
            FRun->SetAsComment(on);
    });
    connect(
        FUi->chkReplace, &QCheckBox::toggled, this, [this](bool on) { FUi->chkComment->setChecked(!on); });
    // Listening to one radio button is enough, since choosing rows switches this one off.
    connect(FUi->rbCol, &QRadioButton::toggled, this, [this](bool on) { FOptions->transCol = on; });
    connect(FUi->chkBackup, &QCheckBox::toggled, this, [this](bool on) { FOptions->backup = on; });

    // Both pickers are pick-only; the edit boxes take only what a selection
    // is written with.
    for (QObject *control :
        std::initializer_list<QObject *> {FUi->cbbWorkbook, FUi->cbbWorksheet, FUi->edtCol, FUi->edtRow})
        control->installEventFilter(this);
    // activated comes only from the user's choice, not from setCurrentIndex, so
    // RefreshWorkbookList has to ask for the worksheets itself.
    connect(FUi->cbbWorkbook, &QComboBox::activated, this, &TSpreadsheetPage::cbbWorkbookChange);

    connect(FUi->btnTrans2, &QAbstractButton::clicked, this, [this] {
        // While a run goes on the button is its Stop.
        if (FRun)
            StopRun();
        else
            btnTrans2Click();
    });
    auto *stop =
        new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(stop, &QShortcut::activated, this, &TSpreadsheetPage::StopRun);
}

// The run is a child of the page: left to QObject's destructor it would outlive the members,
// FOffice among them. FOffice in turn is declared before FUi and would otherwise go after the
// widgets that ShowWaiting writes to.
TSpreadsheetPage::~TSpreadsheetPage()
{
    // A run still going gives the office's window back before the office's
    // thread ends.
    delete FRun.data();
    FOffice.reset();
}

void TSpreadsheetPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
    const std::pair<const char16_t *, QString *> texts[] = {{u"BTN_STOP", &FStopCaption},
        {u"MSG_SHEET_PROGRESS", &FProgressText}, {u"MSG_SHEET_DONE", &FDoneText},
        {u"MSG_SHEET_STOPPED", &FStoppedText}, {u"MSG_SHEET_ENDED", &FEndedText},
        {u"MSG_PARTS_FAILED", &FFailedText}, {u"MSG_SWAP_DETECT", &FSwapDetectText},
        {u"MSG_SHEET_WAITING", &FWaitingText}};
    // A key the section does not give leaves the text as it was, at first the English default from
    // the header.
    for (const auto &[key, text] : texts)
        if (section.Given(QString::fromUtf16(key)))
            *text = section.Value(QString::fromUtf16(key));
    // The language text marks its place with %s, while QString::arg fills %1.
    if (section.Given(u"MSG_FELL_BACK"_s))
        FFellBackText = section.Value(u"MSG_FELL_BACK"_s).replace(u"%s"_s, u"%1"_s);
    // Kept whole, because RunFinished looks up failure reasons by keys known only then.
    FReasons = section;
}

// Replaces the office and ends the former one. Call it only while no run goes on, since a run is
// handed a plain pointer to the office it starts with.
void TSpreadsheetPage::SetBridge(std::unique_ptr<TSpreadsheetBridge> bridge)
{
    FOffice = std::make_unique<TSpreadsheetOffice>(std::move(bridge));
    connect(FOffice.get(), &TSpreadsheetOffice::waitingChanged, this, &TSpreadsheetPage::ShowWaiting);
}

bool TSpreadsheetPage::AskingOffice() const
{
    return FOffice->Pending() > 0;
}

// While the office does not answer, the status line says so below what it
// said before: a run stopped meanwhile is said as stopped.
void TSpreadsheetPage::ShowWaiting(bool waiting)
{
    if (!waiting)
        FUi->lblExcelStatus->setText(FStatus);
    else if (FStatus.isEmpty())
        FUi->lblExcelStatus->setText(FWaitingText);
    else
        FUi->lblExcelStatus->setText(FStatus + u'\n' + FWaitingText);
}

void TSpreadsheetPage::SetStatus(const QString &text)
{
    // Stored first, because ShowWaiting builds the label from FStatus; passing the current waiting
    // state keeps the notice in place.
    FStatus = text;
    ShowWaiting(FOffice->Waiting());
}

TWorksheetRun *TSpreadsheetPage::Run() const
{
    return FRun.data();
}

// What the label shows, so the waiting notice is included, unlike in FStatus.
QString TSpreadsheetPage::StatusText() const
{
    return FUi->lblExcelStatus->text();
}

bool TSpreadsheetPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TQuPaintPanel::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // True from an event filter drops the key, hence the negation: cbbSrcKeyPress tells whether
    // the key may pass.
    if (watched == FUi->cbbWorkbook || watched == FUi->cbbWorksheet)
        return !cbbSrcKeyPress(key->key(), key->text());
    // The edit boxes: each typed character passes the box's filter, which
    // may change it; keys without a character (arrows, Delete) work as usual,
    // and Escape stops a run. Control with a key types a control character,
    // which no filter lets through: copy, cut, paste and undo by keyboard
    // do nothing here.
    if (key->modifiers() & Qt::ControlModifier)
        return true;
    // Delete and Escape are named because Qt gives them a control character as text, so the empty
    // test alone would miss them.
    if (key->text().isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Escape)
        return false;
    // The cast holds because the filter is installed on four controls only and both pickers have
    // returned above.
    auto *edit = static_cast<QLineEdit *>(watched);
    const QChar typed = key->text().front();
    const QChar passed = edit == FUi->edtCol ? FilterColumnKey(typed) : FilterRowKey(typed);
    if (passed.isNull())
        return true;
    // A single character the filter left unchanged is typed by the box itself. Of a key that
    // brings several characters, only the first is judged and inserted.
    if (passed == typed && key->text().size() == 1)
        return false;
    // Code 8 is the backspace character: it is carried out as an edit, not inserted as text.
    if (passed.unicode() == 8)
        edit->backspace();
    else
        edit->insert(QString(passed));
    // The edit is made already; letting the event on would type the original character as well.
    return true;
}

// ---------------------------------------------------------------- lists

namespace {

// What the office said of its workbooks or of one workbook's worksheets.
struct TNameList
{
    // Set when attaching failed, which the workbook list shows as empty without a message.
    bool NoOffice = false;
    // Turned false only by the worksheet question, when no open workbook has the asked name.
    bool Found = true;
    QStringList Names;
    QString Active;
};

} // namespace

void TSpreadsheetPage::RefreshWorkbookList()
{
    // Numbers the question so that a late answer is dropped: after two quick calls, numbered 1 and
    // 2, the answer to 1 finds FBookQuestion at 2 and returns before touching the picker.
    const int question = ++FBookQuestion;
    FOffice->Ask<TNameList>(
        this,
        [](TSpreadsheetBridge &bridge) {
            TNameList list;
            std::unique_ptr<TSpreadsheetApp> app;
            try {
                // Only a failed attach is caught here; an error from the calls below is not taken
                // for a missing office.
                app = bridge.Attach();
            } catch (const ESpreadsheetError &) {
                list.NoOffice = true;
                return list;
            }
            list.Names = app->WorkbookNames();
            list.Active = app->ActiveWorkbookName();
            return list;
        },
        [this, question](const TNameList &list, const QString &error) {
            if (question != FBookQuestion)
                return;
            QComboBox *books = FUi->cbbWorkbook;
            // The choice made so far, also while the office was asked.
            QString kept = books->currentText();
            books->clear();
            // No office: an empty list, and nothing said.
            if (list.NoOffice)
                return;
            if (!error.isEmpty()) {
                ShowError(this, error);
                return;
            }
            books->addItems(list.Names);
            // Filling an empty combo box can select its first item; this undoes it, so that only a
            // name found below counts as chosen.
            books->setCurrentIndex(-1);
            if (kept.trimmed().isEmpty())
                kept = list.Active;
            // MatchFixedString compares whole names without regard to case: "budget.ods" finds
            // "Budget.ods", but "budget" does not.
            const int found = books->findText(kept, Qt::MatchFixedString);
            if (kept.isEmpty() || found < 0)
                return;
            books->setCurrentIndex(found);
            RefreshWorksheetList(kept);
        });
}

// Asks for the sheets of the workbook with this name. Unlike in RefreshWorkbookList, a failed
// attach is not caught, so it is shown as an error. FSheetQuestion is counted apart from
// FBookQuestion, so neither list's questions outdate the other's.
void TSpreadsheetPage::RefreshWorksheetList(const QString &workbookName)
{
    const int question = ++FSheetQuestion;
    FOffice->Ask<TNameList>(
        this,
        [workbookName](TSpreadsheetBridge &bridge) {
            TNameList list;
            list.Found = false;
            const std::unique_ptr<TSpreadsheetApp> app = bridge.Attach();
            const QStringList books = app->WorkbookNames();
            for (qsizetype i = 0; i < books.size(); ++i) {
                // Names are compared in upper case, and the position of the match is what opens
                // the workbook.
                if (books[i].toUpper() != workbookName.toUpper())
                    continue;
                const std::unique_ptr<TWorkbook> book = app->Workbook(int(i));
                list.Found = true;
                list.Names = book->SheetNames();
                list.Active = book->ActiveSheetName();
                break;
            }
            return list;
        },
        [this, question](const TNameList &list, const QString &error) {
            if (question != FSheetQuestion)
                return;
            QComboBox *sheets = FUi->cbbWorksheet;
            QString kept = sheets->currentText();
            sheets->clear();
            if (!error.isEmpty()) {
                // The office went away since the workbooks were listed.
                ShowError(this, error);
                return;
            }
            if (!list.Found)
                return;
            sheets->addItems(list.Names);
            sheets->setCurrentIndex(-1);
            // With no earlier choice the office's active sheet is taken. An earlier choice that is
            // no longer in the list leaves the picker without a selection.
            if (kept.trimmed().isEmpty())
                kept = list.Active;
            const int found = sheets->findText(kept, Qt::MatchFixedString);
            if (!kept.isEmpty() && found >= 0)
                sheets->setCurrentIndex(found);
        });
}

void TSpreadsheetPage::cbbWorkbookChange()
{
    RefreshWorksheetList(FUi->cbbWorkbook->currentText());
}

// ---------------------------------------------------------------- run

void TSpreadsheetPage::btnTrans2Click()
{
    // The controller may be busy with a translation started elsewhere, so it is asked as well as
    // FRun.
    if (FController->Busy() || FRun)
        return;
    setFocus();
    FUi->btnTrans2->SetStatusDown(false);
    const int s = FPair->Source()->currentIndex();
    const int d = FPair->Destination()->currentIndex();
    // Index 0 is automatic detection: it is allowed as the source (s = 0 goes on) but not as the
    // destination (d = 0 ends here).
    if (s < 0 || d <= 0 || s >= FLangs->Size() || d >= FLangs->Size())
        return;
    FOptions->StoreLastLanguages(s, FLangs->At(s).Code, d, FLangs->At(d).Code);

    // The run gets a copy of the choices, so later changes on the page do not reach it, except the
    // comment box, which is passed on through SetAsComment.
    TWorksheetChoice choice;
    choice.Workbook = FUi->cbbWorkbook->currentText();
    choice.Worksheet = FUi->cbbWorksheet->currentText();
    choice.Mode = FUi->rbCol->isChecked() ? TSelectionMode::Columns : TSelectionMode::Rows;
    choice.Selection = (FUi->rbCol->isChecked() ? FUi->edtCol : FUi->edtRow)->text();
    choice.SrcCode = FLangs->At(s).Code;
    choice.DstCode = FLangs->At(d).Code;
    choice.AsComment = FUi->chkComment->isChecked();
    choice.Backup = FUi->chkBackup->isChecked();

    auto *run = new TWorksheetRun(FController, FOffice.get(), this);
    // A refused start leaves no trace on the page: FRun is still null, the caption is unchanged
    // and neither runStarted nor runFinished is emitted.
    if (!run->Start(choice)) {
        delete run;
        return;
    }
    FRun = run;
    SetStatus({});
    // Saved so that RunFinished can put the Translate caption back.
    FTransCaption = FUi->btnTrans2->Caption();
    FUi->btnTrans2->SetCaption(FStopCaption);
    connect(run, &TWorksheetRun::progress, this, &TSpreadsheetPage::ShowProgress);
    connect(run, &TWorksheetRun::finished, this, &TSpreadsheetPage::RunFinished);
    Q_EMIT runStarted();
}

// Goes through the button, so a running translation is stopped just as by a real click.
void TSpreadsheetPage::ClickTranslate()
{
    FUi->btnTrans2->Click();
}

void TSpreadsheetPage::SetTranslateHint(const QString &hint)
{
    FUi->btnTrans2->setToolTip(hint);
}

// Only asks the run to stop. FRun stays set, and the button stays Stop, until finished arrives.
void TSpreadsheetPage::StopRun()
{
    if (FRun)
        FRun->Stop();
}

void TSpreadsheetPage::ShowProgress(int cellsRead, int cellsTranslated)
{
    SetStatus(FProgressText.arg(cellsRead).arg(cellsTranslated));
}

void TSpreadsheetPage::RunFinished()
{
    TWorksheetRun *run = FRun;
    if (!run)
        return;
    // Cleared before runFinished is emitted, so that its receivers see Run() as null and a new run
    // can start. The local pointer serves the rest of this method.
    FRun = nullptr;
    // The run is the sender of the signal being handled and is still read below, so it may only be
    // freed later.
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
        // When the worksheet was not found there are no counts to tell, and the status stays
        // empty.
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
    const auto reason = [this](const QString &text) {
        return TranslateReason(text, [this](const QString &key) { return FReasons.Value(key); });
    };
    // Notes are added with a leading space; where no outcome sentence came before, the trimming at
    // the end removes it.
    if (!run->FellBack().isEmpty())
        status += u' ' + FFellBackText.arg(reason(run->FellBack()));
    if (run->FailedCount() > 0)
        status +=
            u' ' + FFailedText.arg(run->FailedCount()).arg(run->PartCount()).arg(reason(run->FirstFailure()));
    // A backup that could not be written is said as the office put it, in
    // a message box; no cell was touched.
    if (run->BackupFailed()) {
        // Drops the sentence composed above, as the message box already gives the same error.
        status.clear();
        ShowError(this, run->Error());
    }
    SetStatus(status.trimmed());
    // Emitted last, when the button and the status line already show the ended state.
    Q_EMIT runFinished();
}
