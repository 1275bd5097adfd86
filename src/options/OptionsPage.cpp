#include "options/OptionsPage.h"

#include "languages/LanguageData.h"
#include "languages/TextRows.h"
#include "options/Options.h"
#include "platform/ErrorReport.h"
#include "ui_OptionsPage.h"

TOptionsPage::TOptionsPage(TOptions *options, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
    , FUi(std::make_unique<Ui::TOptionsPage>())
{
    FUi->setupUi(this);
    setMouseTracking(true);
    FUi->qupnl5->OnPaint = PaintPaneBorder;
    FUi->btnSave->OnClick = [this](TQuSpeedButton *sender) {
        sender->SetStatusDown(false);
        LoadSaveOptions(false, true, true);
    };
    // Start at login, the hotkeys and the browser additions are not built yet.
    for (QWidget *w : std::initializer_list<QWidget *> {FUi->chkAutoRun, FUi->edtHotkeyShow,
             FUi->edtHotkeyTrans, FUi->btnIEAdd, FUi->btnIEDel, FUi->btnIEAdd2, FUi->btnIEDel2})
        w->setEnabled(false);

    // Closing follows the box at once, saved or not.
    connect(FUi->chkMin, &QCheckBox::toggled, this, [this](bool on) { FOptions->minClose = on; });
}

TOptionsPage::~TOptionsPage() = default;

void TOptionsPage::LoadSaveOptions(bool load, bool, bool)
{
    // The start-at-login entry and the hotkey registration around these
    // values come with the hotkeys.
    if (load) {
        // The page shows what is stored; the rest of the options keep what
        // the window holds.
        TOptions stored;
        stored.Load();
        FOptions->minClose = stored.minClose;
        FOptions->htmlToText = stored.htmlToText;
        FOptions->hotkeyShow = stored.hotkeyShow;
        FOptions->hotkeyTrans = stored.hotkeyTrans;
        FUi->chkMin->setChecked(FOptions->minClose);
        FUi->edtHotkeyShow->setText(FOptions->hotkeyShow);
        FUi->edtHotkeyTrans->setText(FOptions->hotkeyTrans);
        FUi->chkTextMode->setChecked(FOptions->htmlToText);
        return;
    }
    FOptions->minClose = FUi->chkMin->isChecked();
    FOptions->htmlToText = FUi->chkTextMode->isChecked();
    FOptions->hotkeyShow = FUi->edtHotkeyShow->text();
    FOptions->hotkeyTrans = FUi->edtHotkeyTrans->text();
    QString error;
    if (!FOptions->SaveOptionsPage(&error))
        ReportError(error);
}

void TOptionsPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
}
