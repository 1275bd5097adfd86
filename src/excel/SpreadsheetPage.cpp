#include "excel/SpreadsheetPage.h"

#include "languages/LanguageData.h"
#include "languages/LanguagePicker.h"
#include "languages/TextRows.h"
#include "options/Options.h"
#include "ui_SpreadsheetPage.h"

TSpreadsheetPage::TSpreadsheetPage(TOptions *options, const TLangList *langs, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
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
    FUi->chkComment->setChecked(FOptions->asComment);
    FUi->chkReplace->setChecked(!FOptions->asComment);
    FUi->chkBackup->setChecked(FOptions->backup);
    connect(FUi->chkComment, &QCheckBox::toggled, this, [this](bool on) {
        FUi->chkReplace->setChecked(!on);
        FOptions->asComment = on;
    });
    connect(
        FUi->chkReplace, &QCheckBox::toggled, this, [this](bool on) { FUi->chkComment->setChecked(!on); });
    connect(FUi->rbCol, &QRadioButton::toggled, this, [this](bool on) { FOptions->transCol = on; });
    connect(FUi->chkBackup, &QCheckBox::toggled, this, [this](bool on) { FOptions->backup = on; });

    // The spreadsheet commands are not built yet: their controls keep their
    // settings but take no input.
    for (QWidget *w : std::initializer_list<QWidget *> {FUi->cbbBook, FUi->cbbSheet, FUi->rbCol, FUi->rbRow,
             FUi->edtCol, FUi->edtRow, FUi->chkComment, FUi->chkReplace, FUi->chkBackup, FUi->btnTrans2})
        w->setEnabled(false);
}

TSpreadsheetPage::~TSpreadsheetPage() = default;

void TSpreadsheetPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
}
