#include "excel/SpreadsheetPage.h"

#include "languages/LanguageData.h"
#include "languages/LanguagePicker.h"
#include "languages/TextRows.h"
#include "look/NewControl.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "options/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;

TSpreadsheetPage::TSpreadsheetPage(TOptions *options, const TLangList *langs, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
{
    setObjectName(u"qupnlExcel"_s);
    setMouseTracking(true);
    lblBook = NewControl<QLabel>(u"lblBook"_s, u"Select WorkBook:"_s);
    PlaceControl(lblBook, this, u"LBL_BOOK", QRect(10, 12, 0, 0));
    cbbBook = NewControl<QComboBox>(u"cbbBook"_s);
    PlaceControl(cbbBook, this, nullptr, QRect(10, 30, 373, 21));
    lblSheet = NewControl<QLabel>(u"lblSheet"_s, u"Select WorkSheet:"_s);
    PlaceControl(lblSheet, this, u"LBL_SHEET", QRect(10, 62, 0, 0));
    cbbSheet = NewControl<QComboBox>(u"cbbSheet"_s);
    PlaceControl(cbbSheet, this, nullptr, QRect(10, 80, 373, 21));
    rbCol = NewControl<QRadioButton>(u"rbCol"_s, u"Columes (e.g. A,B-D)"_s);
    PlaceControl(rbCol, this, u"RB_COL", QRect(10, 124, 180, 17));
    edtCol = NewControl<QLineEdit>(u"edtCol"_s);
    PlaceControl(edtCol, this, nullptr, QRect(28, 144, 160, 21));
    rbRow = NewControl<QRadioButton>(u"rbRow"_s, u"Rows (e.g. 2,4-7)"_s);
    PlaceControl(rbRow, this, u"RB_ROW", QRect(200, 124, 180, 17));
    edtRow = NewControl<QLineEdit>(u"edtRow"_s);
    PlaceControl(edtRow, this, nullptr, QRect(218, 144, 160, 21));
    FPair = new TLanguagePair(this, u"2"_s, langs, 3, 190);
    btnTrans2 = NewControl<TQuSpeedButton>(u"btnTrans2"_s);
    PlaceControl(btnTrans2, this, u"BTN_TRANS", QRect(309, 190, 80, 21));
    btnTrans2->SetCaption(u"Translate"_s);
    for (TQuSpeedButton *button : {FPair->SwapButton(), btnTrans2})
        SetButtonColors(button, CurrentSkin().ButtonColors);
    chkComment = NewControl<QCheckBox>(u"chkComment"_s, u"Set translated result as comment"_s);
    PlaceControl(chkComment, this, u"CHK_CMT", QRect(10, 234, 370, 17));
    chkReplace =
        NewControl<QCheckBox>(u"chkReplace"_s, u"Replace the original text with translated result"_s);
    PlaceControl(chkReplace, this, u"CHK_REPLACE", QRect(10, 256, 370, 17));
    chkBackup = NewControl<QCheckBox>(u"chkBackup"_s, u"Backup Excel file before translation"_s);
    PlaceControl(chkBackup, this, u"CHK_BACKUP", QRect(10, 278, 370, 17));
    for (const auto &[name, y] :
        {std::pair {u"qupnl1", 112}, {u"qupnl2", 177}, {u"qupnl3", 222}, {u"qupnl4", 306}}) {
        auto *line = NewControl<TQuPaintPanel>(QString::fromUtf16(name));
        PlaceControl(line, this, nullptr, QRect(10, y, 373, 1));
        line->OnPaint = PaintPaneBorder;
    }

    // The stored choices; the two radio buttons and the two check boxes
    // each exclude each other.
    (FOptions->transCol ? rbCol : rbRow)->setChecked(true);
    chkComment->setChecked(FOptions->asComment);
    chkReplace->setChecked(!FOptions->asComment);
    chkBackup->setChecked(FOptions->backup);
    connect(chkComment, &QCheckBox::toggled, this, [this](bool on) {
        chkReplace->setChecked(!on);
        FOptions->asComment = on;
    });
    connect(chkReplace, &QCheckBox::toggled, this, [this](bool on) { chkComment->setChecked(!on); });
    connect(rbCol, &QRadioButton::toggled, this, [this](bool on) { FOptions->transCol = on; });
    connect(chkBackup, &QCheckBox::toggled, this, [this](bool on) { FOptions->backup = on; });

    // The spreadsheet commands are not built yet: their controls keep their
    // settings but take no input.
    for (QWidget *w : std::initializer_list<QWidget *> {
             cbbBook, cbbSheet, rbCol, rbRow, edtCol, edtRow, chkComment, chkReplace, chkBackup, btnTrans2})
        w->setEnabled(false);
}

void TSpreadsheetPage::LanguagesChanged()
{
    FPair->LanguagesChanged();
}

void TSpreadsheetPage::SelectLanguages(int source, int destination)
{
    FPair->Select(source, destination);
}

void TSpreadsheetPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
}
