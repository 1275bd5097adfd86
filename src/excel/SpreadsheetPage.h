#pragma once

#include "look/QuPanel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TLanguagePair;
class TLangList;
class TLanguageSection;
class TQuSpeedButton;
struct TOptions;

// The spreadsheet page: the workbook and worksheet pickers, the columns or
// rows to translate, the language pickers, and whether results go into the
// cells or into comments. Made the first time it is shown.
class TSpreadsheetPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    TSpreadsheetPage(TOptions *options, const TLangList *langs, QWidget *parent = nullptr);

    void LanguagesChanged();
    void SelectLanguages(int source, int destination);
    void retranslate(const TLanguageSection &section);

private:
    TOptions *FOptions;
    QLabel *lblBook = nullptr;
    QLabel *lblSheet = nullptr;
    QComboBox *cbbBook = nullptr;
    QComboBox *cbbSheet = nullptr;
    QRadioButton *rbCol = nullptr;
    QRadioButton *rbRow = nullptr;
    QLineEdit *edtCol = nullptr;
    QLineEdit *edtRow = nullptr;
    TLanguagePair *FPair = nullptr;
    TQuSpeedButton *btnTrans2 = nullptr;
    QCheckBox *chkComment = nullptr;
    QCheckBox *chkReplace = nullptr;
    QCheckBox *chkBackup = nullptr;
};
