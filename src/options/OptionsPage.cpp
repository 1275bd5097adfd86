#include "options/OptionsPage.h"

#include "languages/LanguageData.h"
#include "languages/TextRows.h"
#include "look/NewControl.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "options/Options.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

using namespace Qt::StringLiterals;

TOptionsPage::TOptionsPage(TOptions *options, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
{
    setObjectName(u"qupnlOption"_s);
    setMouseTracking(true);
    chkAutoRun = NewControl<QCheckBox>(u"chkAutoRun"_s, u"Start with windows"_s);
    PlaceControl(chkAutoRun, this, u"CHK_AUTORUN", QRect(12, 14, 360, 17));
    chkMin = NewControl<QCheckBox>(u"chkMin"_s, u"Minimize to taskbar when close"_s);
    PlaceControl(chkMin, this, u"CHK_MINCLOSE", QRect(12, 36, 360, 17));
    chkTextMode = NewControl<QCheckBox>(u"chkTextMode"_s, u"Use TEXT mode when translate html file"_s);
    PlaceControl(chkTextMode, this, u"CHK_TEXTMODE", QRect(12, 58, 360, 17));
    auto *line = NewControl<TQuPaintPanel>(u"qupnl5"_s);
    PlaceControl(line, this, nullptr, QRect(10, 86, 373, 1));
    line->OnPaint = PaintPaneBorder;
    lblShow = NewControl<QLabel>(u"lblShow"_s, u"The hotkey to Show/Hide main form"_s);
    PlaceControl(lblShow, this, u"LBL_SHOW", QRect(12, 98, 0, 0));
    edtHotkeyShow = NewControl<QLineEdit>(u"edtHotkeyShow"_s);
    PlaceControl(edtHotkeyShow, this, nullptr, QRect(12, 116, 250, 21));
    lblTrans = NewControl<QLabel>(u"lblTrans"_s, u"The hotkey to start translation"_s);
    PlaceControl(lblTrans, this, u"LBL_TRANS", QRect(12, 146, 0, 0));
    edtHotkeyTrans = NewControl<QLineEdit>(u"edtHotkeyTrans"_s);
    PlaceControl(edtHotkeyTrans, this, nullptr, QRect(12, 164, 250, 21));
    for (QLineEdit *edit : {edtHotkeyShow, edtHotkeyTrans}) {
        edit->setToolTip(u"Press [Blank] key to clear Hotkey"_s);
        SetHintKey(edit, u"EDT_HOTKEY");
    }
    btnSave = NewControl<TQuSpeedButton>(u"btnSave"_s);
    PlaceControl(btnSave, this, u"BTN_SAVE", QRect(296, 164, 87, 21));
    btnSave->SetCaption(u"Save"_s);
    btnSave->OnClick = [this](TQuSpeedButton *sender) {
        sender->SetStatusDown(false);
        LoadSaveOptions(false, true, true);
    };
    lblIEBtn = NewControl<QLabel>(u"lblIEBtn"_s, u"Translate button for Internet Explorer"_s);
    PlaceControl(lblIEBtn, this, u"LBL_IE_BTN", QRect(12, 210, 0, 0));
    lblIEMenu = NewControl<QLabel>(u"lblIEMenu"_s, u"Translate context menu for Internet Explorer"_s);
    PlaceControl(lblIEMenu, this, u"LBL_IE_MENU", QRect(12, 262, 0, 0));
    // The Add and Remove buttons of the two browser additions.
    TQuSpeedButton **ieButtons[] = {&btnIEAdd, &btnIEDel, &btnIEAdd2, &btnIEDel2};
    const char16_t *ieNames[] = {u"btnIEAdd", u"btnIEDel", u"btnIEAdd2", u"btnIEDel2"};
    for (int i = 0; i < 4; ++i) {
        const bool add = i % 2 == 0;
        auto *button = NewControl<TQuSpeedButton>(QString::fromUtf16(ieNames[i]));
        PlaceControl(button, this, add ? u"BTN_IE_ADD" : u"BTN_IE_DEL",
            QRect(add ? 12 : 96, i < 2 ? 228 : 280, 76, 21));
        button->SetCaption(add ? u"Add"_s : u"Remove"_s);
        button->setEnabled(false); // the browser integration is not built yet
        *ieButtons[i] = button;
    }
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
    ApplyTextKeys(section, this);
}
