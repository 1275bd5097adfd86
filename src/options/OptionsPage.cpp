#include "options/OptionsPage.h"

#include "languages/LanguageData.h"
#include "languages/TextRows.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "options/Options.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

template<typename T> T *Named(T *control, const QString &name)
{
    control->setObjectName(name);
    return control;
}

} // namespace

TOptionsPage::TOptionsPage(TOptions *options, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
{
    setObjectName(u"qupnlOption"_s);
    setMouseTracking(true);
    chkAutoRun = Named(new QCheckBox(u"Start with windows"_s, this), u"chkAutoRun"_s);
    chkAutoRun->setGeometry(12, 14, 360, 17);
    chkMin = Named(new QCheckBox(u"Minimize to taskbar when close"_s, this), u"chkMin"_s);
    chkMin->setGeometry(12, 36, 360, 17);
    chkTextMode = Named(new QCheckBox(u"Use TEXT mode when translate html file"_s, this), u"chkTextMode"_s);
    chkTextMode->setGeometry(12, 58, 360, 17);
    auto *line = Named(new TQuPaintPanel(this), u"qupnl5"_s);
    line->setGeometry(10, 86, 373, 1);
    line->OnPaint = PaintPaneBorder;
    lblShow = Named(new QLabel(u"The hotkey to Show/Hide main form"_s, this), u"lblShow"_s);
    lblShow->move(12, 98);
    edtHotkeyShow = Named(new QLineEdit(this), u"edtHotkeyShow"_s);
    edtHotkeyShow->setGeometry(12, 116, 250, 21);
    lblTrans = Named(new QLabel(u"The hotkey to start translation"_s, this), u"lblTrans"_s);
    lblTrans->move(12, 146);
    edtHotkeyTrans = Named(new QLineEdit(this), u"edtHotkeyTrans"_s);
    edtHotkeyTrans->setGeometry(12, 164, 250, 21);
    edtHotkeyTrans->setToolTip(u"Press [Blank] key to clear Hotkey"_s);
    edtHotkeyShow->setToolTip(edtHotkeyTrans->toolTip());
    btnSave = Named(new TQuSpeedButton(this), u"btnSave"_s);
    btnSave->setGeometry(296, 164, 87, 21);
    btnSave->SetCaption(u"Save"_s);
    btnSave->OnClick = [this](TQuSpeedButton *sender) {
        sender->SetStatusDown(false);
        LoadSaveOptions(false, true, true);
    };
    auto ieButton = [this](const QString &name, int x, int y, const QString &caption) {
        auto *button = Named(new TQuSpeedButton(this), name);
        button->setGeometry(x, y, 76, 21);
        button->SetCaption(caption);
        button->setEnabled(false); // the browser integration is not built yet
        return button;
    };
    lblIEBtn = Named(new QLabel(u"Translate button for Internet Explorer"_s, this), u"lblIEBtn"_s);
    lblIEBtn->move(12, 210);
    btnIEAdd = ieButton(u"btnIEAdd"_s, 12, 228, u"Add"_s);
    btnIEDel = ieButton(u"btnIEDel"_s, 96, 228, u"Remove"_s);
    lblIEMenu = Named(new QLabel(u"Translate context menu for Internet Explorer"_s, this), u"lblIEMenu"_s);
    lblIEMenu->move(12, 262);
    btnIEAdd2 = ieButton(u"btnIEAdd2"_s, 12, 280, u"Add"_s);
    btnIEDel2 = ieButton(u"btnIEDel2"_s, 96, 280, u"Remove"_s);
    for (TQuSpeedButton *button : {btnSave, btnIEAdd, btnIEDel, btnIEAdd2, btnIEDel2})
        SetButtonColors(button, CurrentSkin().ButtonColors);
    // Start at login and the hotkeys are not built yet.
    for (QWidget *w : std::initializer_list<QWidget *> {chkAutoRun, edtHotkeyShow, edtHotkeyTrans})
        w->setEnabled(false);

    // Closing follows the box at once, saved or not.
    connect(chkMin, &QCheckBox::toggled, this, [this](bool on) { FOptions->minClose = on; });
}

void TOptionsPage::LoadSaveOptions(bool load, bool, bool)
{
    // The start-at-login entry and the hotkey registration around these
    // values come with the hotkeys.
    if (load) {
        FOptions->LoadOptionsPage();
        chkMin->setChecked(FOptions->minClose);
        edtHotkeyShow->setText(FOptions->hotkeyShow);
        edtHotkeyTrans->setText(FOptions->hotkeyTrans);
        chkTextMode->setChecked(FOptions->htmlToText);
        return;
    }
    FOptions->minClose = chkMin->isChecked();
    FOptions->htmlToText = chkTextMode->isChecked();
    FOptions->hotkeyShow = edtHotkeyShow->text();
    FOptions->hotkeyTrans = edtHotkeyTrans->text();
    QString error;
    if (!FOptions->SaveOptionsPage(&error))
        std::fprintf(stderr, "quillory: %s\n", qUtf8Printable(error));
}

void TOptionsPage::retranslate(const TLanguageSection &section)
{
    ApplyTextRows(section,
        {
            {u"BTN_SAVE", CaptionOf(btnSave)},
            {u"CHK_AUTORUN", TextOf(chkAutoRun)},
            {u"CHK_MINCLOSE", TextOf(chkMin)},
            {u"CHK_TEXTMODE", TextOf(chkTextMode)},
            {u"LBL_SHOW", TextOf(lblShow)},
            {u"LBL_TRANS", TextOf(lblTrans)},
            {u"LBL_IE_BTN", TextOf(lblIEBtn)},
            {u"LBL_IE_MENU", TextOf(lblIEMenu)},
            {u"EDT_HOTKEY", HintOf(edtHotkeyTrans)},
            {nullptr, [this](const QString &) { edtHotkeyShow->setToolTip(edtHotkeyTrans->toolTip()); }},
            {u"BTN_IE_ADD", CaptionOf(btnIEAdd)},
            {nullptr, [this](const QString &) { btnIEAdd2->SetCaption(btnIEAdd->Caption()); }},
            {u"BTN_IE_DEL", CaptionOf(btnIEDel)},
            {nullptr, [this](const QString &) { btnIEDel2->SetCaption(btnIEDel->Caption()); }},
        });
}
