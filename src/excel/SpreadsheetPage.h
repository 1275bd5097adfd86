#pragma once

#include "look/QuPanel.h"

#include <memory>

class TLangList;
class TLanguagePair;
class TLanguageSection;
struct TOptions;
namespace Ui {
class TSpreadsheetPage;
}

// The spreadsheet page: the workbook and worksheet pickers, the columns or
// rows to translate, the language pickers, and whether results go into the
// cells or into comments. Made the first time it is shown.
class TSpreadsheetPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    TSpreadsheetPage(TOptions *options, const TLangList *langs, QWidget *parent = nullptr);
    ~TSpreadsheetPage() override;

    TLanguagePair *Languages() const { return FPair; }
    void retranslate(const TLanguageSection &section);

private:
    TOptions *FOptions;
    std::unique_ptr<Ui::TSpreadsheetPage> FUi;
    TLanguagePair *FPair = nullptr;
};
