#include "excel/SpreadsheetPage.h"

#include "languages/LanguageData.h"
#include "languages/LanguagePicker.h"
#include "languages/TextRows.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "options/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

template<typename T> T *Named(T *control, const QString &name)
{
    control->setObjectName(name);
    return control;
}

} // namespace

TSpreadsheetPage::TSpreadsheetPage(TOptions *options, const TLangList *langs, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
    , FLangs(langs)
{
    setObjectName(u"qupnlExcel"_s);
    setMouseTracking(true);
    auto line = [this](const QString &name, int y) {
        auto *panel = Named(new TQuPaintPanel(this), name);
        panel->setGeometry(10, y, 373, 1);
        panel->OnPaint = PaintPaneBorder;
        return panel;
    };
    lblBook = Named(new QLabel(u"Select WorkBook:"_s, this), u"lblBook"_s);
    lblBook->move(10, 12);
    cbbBook = Named(new QComboBox(this), u"cbbBook"_s);
    cbbBook->setGeometry(10, 30, 373, 21);
    lblSheet = Named(new QLabel(u"Select WorkSheet:"_s, this), u"lblSheet"_s);
    lblSheet->move(10, 62);
    cbbSheet = Named(new QComboBox(this), u"cbbSheet"_s);
    cbbSheet->setGeometry(10, 80, 373, 21);
    line(u"qupnl1"_s, 112);
    rbCol = Named(new QRadioButton(u"Columes (e.g. A,B-D)"_s, this), u"rbCol"_s);
    rbCol->setGeometry(10, 124, 180, 17);
    edtCol = Named(new QLineEdit(this), u"edtCol"_s);
    edtCol->setGeometry(28, 144, 160, 21);
    rbRow = Named(new QRadioButton(u"Rows (e.g. 2,4-7)"_s, this), u"rbRow"_s);
    rbRow->setGeometry(200, 124, 180, 17);
    edtRow = Named(new QLineEdit(this), u"edtRow"_s);
    edtRow->setGeometry(218, 144, 160, 21);
    line(u"qupnl2"_s, 177);
    cbbSrc2 = Named(new TLangComboBox(this), u"cbbSrc2"_s);
    cbbSrc2->setGeometry(3, 190, 137, 21);
    btnSwap2 = Named(new TQuSpeedButton(this), u"btnSwap2"_s);
    btnSwap2->setGeometry(142, 190, 23, 21);
    btnSwap2->setToolTip(u"Swap translation language"_s);
    ShowSwapGlyph(btnSwap2);
    btnSwap2->OnClick = [this](TQuSpeedButton *sender) {
        sender->SetStatusDown(false);
        SwapLanguages(cbbSrc2, cbbDst2);
        setFocus();
    };
    cbbDst2 = Named(new TLangComboBox(this), u"cbbDst2"_s);
    cbbDst2->setGeometry(168, 190, 137, 21);
    btnTrans2 = Named(new TQuSpeedButton(this), u"btnTrans2"_s);
    btnTrans2->setGeometry(309, 190, 80, 21);
    btnTrans2->SetCaption(u"Translate"_s);
    for (TQuSpeedButton *button : {btnSwap2, btnTrans2})
        SetButtonColors(button, CurrentSkin().ButtonColors);
    line(u"qupnl3"_s, 222);
    chkComment = Named(new QCheckBox(u"Set translated result as comment"_s, this), u"chkComment"_s);
    chkComment->setGeometry(10, 234, 370, 17);
    chkReplace =
        Named(new QCheckBox(u"Replace the original text with translated result"_s, this), u"chkReplace"_s);
    chkReplace->setGeometry(10, 256, 370, 17);
    chkBackup = Named(new QCheckBox(u"Backup Excel file before translation"_s, this), u"chkBackup"_s);
    chkBackup->setGeometry(10, 278, 370, 17);
    line(u"qupnl4"_s, 306);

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
    for (TLangComboBox *picker : {cbbSrc2, cbbDst2}) {
        picker->clear();
        picker->SetLanguages(FLangs);
    }
}

void TSpreadsheetPage::SelectLanguages(int source, int destination)
{
    SelectLanguage(cbbSrc2, source);
    SelectLanguage(cbbDst2, destination);
}

void TSpreadsheetPage::retranslate(const TLanguageSection &section)
{
    ApplyTextRows(section,
        {
            {u"BTN_TRANS", CaptionOf(btnTrans2)},
            {u"LBL_BOOK", TextOf(lblBook)},
            {u"LBL_SHEET", TextOf(lblSheet)},
            {u"RB_COL", TextOf(rbCol)},
            {u"RB_ROW", TextOf(rbRow)},
            {u"CHK_CMT", TextOf(chkComment)},
            {u"CHK_REPLACE", TextOf(chkReplace)},
            {u"CHK_BACKUP", TextOf(chkBackup)},
        });
}
