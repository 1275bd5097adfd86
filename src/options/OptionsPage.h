#pragma once

#include "look/QuPanel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TLanguageSection;
class TQuSpeedButton;
struct TOptions;

// The Options page: start at login, what closing the window does, how HTML
// files are translated, the two hotkeys, and the browser additions. Made
// the first time it is shown; showing it again drops unsaved changes.
class TOptionsPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    explicit TOptionsPage(TOptions *options, QWidget *parent = nullptr);

    // load: the stored options into the controls; else the controls into the
    // store (the Save button). apply and report are for what acts on the
    // options (the hotkeys) and whether it tells the user of failures.
    void LoadSaveOptions(bool load, bool apply, bool report);
    void retranslate(const TLanguageSection &section);

private:
    TOptions *FOptions;
    QCheckBox *chkAutoRun = nullptr;
    QCheckBox *chkMin = nullptr;
    QCheckBox *chkTextMode = nullptr;
    QLabel *lblShow = nullptr;
    QLabel *lblTrans = nullptr;
    QLabel *lblIEBtn = nullptr;
    QLabel *lblIEMenu = nullptr;
    QLineEdit *edtHotkeyShow = nullptr;
    QLineEdit *edtHotkeyTrans = nullptr;
    TQuSpeedButton *btnSave = nullptr;
    TQuSpeedButton *btnIEAdd = nullptr;
    TQuSpeedButton *btnIEDel = nullptr;
    TQuSpeedButton *btnIEAdd2 = nullptr;
    TQuSpeedButton *btnIEDel2 = nullptr;
};
