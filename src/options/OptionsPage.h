#pragma once

#include "look/QuPanel.h"

#include <memory>

class TLanguageSection;
struct TOptions;
namespace Ui {
class TOptionsPage;
}

// The Options page: start at login, what closing the window does, how HTML
// files are translated, the two hotkeys, and the browser additions. Made
// the first time it is shown; showing it again drops unsaved changes.
class TOptionsPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    explicit TOptionsPage(TOptions *options, QWidget *parent = nullptr);
    ~TOptionsPage() override;

    // load: the stored options into the controls; else the controls into the
    // store (the Save button). apply and report are for what acts on the
    // options (the hotkeys) and whether it tells the user of failures.
    void LoadSaveOptions(bool load, bool apply, bool report);
    void retranslate(const TLanguageSection &section);

private:
    TOptions *FOptions;
    std::unique_ptr<Ui::TOptionsPage> FUi;
};
