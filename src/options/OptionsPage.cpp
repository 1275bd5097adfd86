/*
 * Moves the settings between the store, the shared options record and the page's controls, and
 * drives the buttons that add or remove the browser additions. Loading reads a fresh record from
 * the store and copies just this page's values into the shared one; saving goes from the controls
 * through the shared record to the store. Each browser button does its work, then has the buttons
 * re-enabled from what is now present and the status label rebuilt. The language section kept at
 * the last translation supplies the texts of that label.
 */
#include "options/OptionsPage.h"

#include "languages/LanguageData.h"
#include "languages/TextRows.h"
#include "options/BrowserAdditions.h"
#include "options/BrowserEntries.h"
#include "options/Options.h"
#include "platform/ErrorReport.h"
#include "ui_OptionsPage.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

TOptionsPage::TOptionsPage(TOptions *options, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
    , FUi(std::make_unique<Ui::TOptionsPage>())
    , FProgramFolder(QCoreApplication::applicationDirPath())
    , FIEOptionCaption(u"Options of Quillory"_s)
    , FIETransCaption(u"Translate by Quillory"_s)
{
    // Creates the widgets, so it must come before the lines below that reach through FUi.
    FUi->setupUi(this);
    setMouseTracking(true);
    FUi->qupnl5->OnPaint = PaintPaneBorder;
    FUi->btnSave->OnClick = [this](TQuSpeedButton *sender) {
        sender->SetStatusDown(false);
        LoadSaveOptions(false, true, true);
    };
    // Start at login and the hotkeys are not built yet.
    for (QWidget *w :
        std::initializer_list<QWidget *> {FUi->chkAutoRun, FUi->edtHotkeyShow, FUi->edtHotkeyTrans})
        w->setEnabled(false);
    FUi->btnIEAdd->OnClick = [this](TQuSpeedButton *) { btnIEAddClick(); };
    FUi->btnIEDel->OnClick = [this](TQuSpeedButton *) { btnIEDelClick(); };
    FUi->btnIEAdd2->OnClick = [this](TQuSpeedButton *) { btnIEAdd2Click(); };
    FUi->btnIEDel2->OnClick = [this](TQuSpeedButton *) { btnIEDel2Click(); };
    // Sets the first enabled state of the Add and Remove buttons; later each click handler does it
    // again.
    UpdateIEButtons();

    // Closing follows the box at once, saved or not.
    connect(FUi->chkMin, &QCheckBox::toggled, this, [this](bool on) { FOptions->minClose = on; });
}

// Defaulted here and not in the header, where the Ui class is only declared: unique_ptr needs the
// complete type to delete it.
TOptionsPage::~TOptionsPage() = default;

void TOptionsPage::LoadSaveOptions(bool load, bool, bool)
{
    // The start-at-login entry and the hotkey registration around these
    // values come with the hotkeys.
    if (load) {
        // The page shows what is stored; the rest of the options keep what
        // the window holds.
        TOptions stored;
        // Loaded into a separate record, so that values the window has changed but not yet saved,
        // such as the language pair, are not overwritten in FOptions.
        stored.Load();
        FOptions->minClose = stored.minClose;
        FOptions->htmlToText = stored.htmlToText;
        FOptions->hotkeyShow = stored.hotkeyShow;
        FOptions->hotkeyTrans = stored.hotkeyTrans;
        // May fire the toggled handler, which writes minClose again; it is already set above, so
        // the value stays the same.
        FUi->chkMin->setChecked(FOptions->minClose);
        FUi->edtHotkeyShow->setText(FOptions->hotkeyShow);
        FUi->edtHotkeyTrans->setText(FOptions->hotkeyTrans);
        FUi->chkTextMode->setChecked(FOptions->htmlToText);
        return;
    }
    // FOptions is changed before the write, so a failed save still leaves the new values in force
    // for this run.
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
    // Must be kept before ShowBrowsers runs, since MessageText reads its texts from FSection.
    FSection = section;
    ApplyTextKeys(section, this);
    ShowBrowsers(nullptr);
}

// ---------------------------------------------------------------- browsers

void TOptionsPage::SetMenuCaptions(const QString &optionCaption, const QString &transCaption)
{
    FIEOptionCaption = optionCaption;
    FIETransCaption = transCaption;
}

// While the toolbar key cannot be written, Add stays enabled and Remove disabled. Otherwise one
// button of each pair is enabled, depending on whether the entry is there.
void TOptionsPage::UpdateIEButtons()
{
    FUi->btnIEDel->setEnabled(false);
    FUi->btnIEAdd->setEnabled(true);
    if (ToolbarKeyWritable()) {
        FUi->btnIEDel->setEnabled(ToolbarEntryExists());
        FUi->btnIEAdd->setEnabled(!FUi->btnIEDel->isEnabled());
    }
    // Only the translate entry counts: Add renews an options entry left alone.
    FUi->btnIEDel2->setEnabled(!FindMenuExtEntry(false).isEmpty());
    FUi->btnIEAdd2->setEnabled(!FUi->btnIEDel2->isEnabled());
}

void TOptionsPage::btnIEAddClick()
{
    FUi->btnIEAdd->SetStatusDown(false);
    const TBrowserSetup setup = AddBrowserButton(FProgramFolder);
    // Comes after the change, because the buttons follow what is found now and not what the click
    // was meant to do.
    UpdateIEButtons();
    ShowBrowsers(&setup);
}

void TOptionsPage::btnIEDelClick()
{
    FUi->btnIEDel->SetStatusDown(false);
    RemoveBrowserButton(FProgramFolder);
    UpdateIEButtons();
    ShowBrowsers(nullptr);
}

void TOptionsPage::btnIEAdd2Click()
{
    FUi->btnIEAdd2->SetStatusDown(false);
    const TBrowserSetup setup = AddBrowserMenu(FIEOptionCaption, FIETransCaption, FProgramFolder);
    UpdateIEButtons();
    ShowBrowsers(&setup);
}

void TOptionsPage::btnIEDel2Click()
{
    FUi->btnIEDel2->SetStatusDown(false);
    RemoveBrowserMenu(FProgramFolder);
    UpdateIEButtons();
    ShowBrowsers(nullptr);
}

// The texts mark their gap with %s, while QString::arg fills %1. "Set up for: %s." thus becomes
// "Set up for: %1.", and with both browsers reads "Set up for: Chromium, Firefox."
QString TOptionsPage::MessageText(const QString &key, const QString &fallback) const
{
    QString text = FSection.Given(key) ? FSection.Value(key) : fallback;
    return text.replace(u"%s"_s, u"%1"_s);
}

// Which browsers have the extension, and what they do with it next; after an
// Add, also what could not be set up.
void TOptionsPage::ShowBrowsers(const TBrowserSetup *added)
{
    // Looked up anew instead of taken from added, so that browsers set up earlier are named too.
    const TBrowserSetup present = BrowsersSetUp();
    QStringList lines;
    QStringList names;
    if (present.chromium)
        names.append(u"Chromium"_s);
    if (present.firefox)
        names.append(u"Firefox"_s);
    if (!names.isEmpty()) {
        lines.append(MessageText(u"MSG_BROWSERS_SET_UP"_s, u"Set up for: %s."_s).arg(names.join(u", "_s)));
        if (present.chromium)
            lines.append(MessageText(
                u"MSG_BROWSERS_CHROMIUM"_s, u"Chromium takes the extension when it is next started."_s));
        if (present.firefox)
            lines.append(MessageText(u"MSG_BROWSERS_FIREFOX"_s,
                u"Firefox asks you to enable the extension when it is next started."_s));
    } else if (added) {
        lines.append(MessageText(
            u"MSG_BROWSERS_NONE"_s, u"No web browser was set up: neither Chromium nor Firefox was found."_s));
    }
    if (added)
        lines.append(added->errors);
    // With nothing set up and no Add before it, lines is empty and the label is cleared.
    FUi->lblBrowsers->setText(lines.join(u' '));
}
