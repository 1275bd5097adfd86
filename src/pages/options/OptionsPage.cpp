/*
 * Runs the options page: it moves values between its controls, FOptions and the store, registers
 * the hotkeys and changes the browser additions. LoadSaveOptions is the way in both directions; a
 * save stores first, gathers errors in FSaveFailures, then registers hotkeys from the boxes.
 * UpdateHotkeyNotice and UpdateGnomeKeybindings choose what the page shows for the desktop at
 * hand. Browser changes run through TBrowserChanges and come back by its finished signal, with
 * FBrowserChanging holding the buttons disabled meanwhile. Texts made here go through MessageText,
 * which reads FSection, so retranslate must set that first.
 */
#include "pages/options/OptionsPage.h"

#include "backend/ServiceSettings.h"
#include "browser/BrowserChanges.h"
#include "browser/BrowserEntries.h"
#include "languages/LanguageData.h"
#include "look/BalloonTip.h"
#include "look/QuSpeedButton.h"
#include "look/TextKeys.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "platform/ErrorReport.h"
#include "platform/HotkeyText.h"
#include "platform/gui/GlobalHotkeys.h"
#include "platform/gui/GnomeKeybindings.h"
#include "platform/gui/GuiBackends.h"
#include "platform/gui/HotkeyRegistration.h"
#include "ui_OptionsPage.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A hotkey text for no hotkey, as stored.
const QString NoHotkey = u"None"_s;

const QString RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;

// Compares as the entry's reader does: ASCII letters without case, the rest
// as it stands.
bool SameIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        // Only A to Z are folded: 'Q' (0x51) becomes 'q' (0x71), while 'É' stays and so differs
        // from 'é'.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TOptionsPage::TOptionsPage(TOptions *options, QWidget *parent)
    : TQuPaintPanel(parent)
    , FOptions(options)
    , FUi(std::make_unique<Ui::TOptionsPage>())
    , FProgramPath(QCoreApplication::applicationFilePath())
    , FProgramFolder(QCoreApplication::applicationDirPath())
    , FIEOptionCaption(u"Options of Quillory"_s)
    , FIETransCaption(u"Translate by Quillory"_s)
{
    FUi->setupUi(this);
    setMouseTracking(true);
    ShowPaneBorder(FUi->qupnl5);
    connect(FUi->btnSave, &QAbstractButton::clicked, this, &TOptionsPage::btnSaveClick);
    connect(FUi->btnIEAdd, &QAbstractButton::clicked, this, &TOptionsPage::btnIEAddClick);
    connect(FUi->btnIEDel, &QAbstractButton::clicked, this, &TOptionsPage::btnIEDelClick);
    connect(FUi->btnIEAdd2, &QAbstractButton::clicked, this, &TOptionsPage::btnIEAdd2Click);
    connect(FUi->btnIEDel2, &QAbstractButton::clicked, this, &TOptionsPage::btnIEDel2Click);
    UpdateIEButtons();

    lblHotkeyNotice = new QLabel(this);
    lblHotkeyNotice->setObjectName(u"lblHotkeyNotice"_s);
    lblHotkeyNotice->setMinimumHeight(24);
    lblHotkeyNotice->setWordWrap(true);
    lblHotkeyNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With its width hint ignored, a long text wraps in the width the page has instead of widening
    // the page. The same policy serves the desktop label below.
    QSizePolicy wide = lblHotkeyNotice->sizePolicy();
    wide.setHorizontalPolicy(QSizePolicy::Ignored);
    lblHotkeyNotice->setSizePolicy(wide);
    QFont small = lblHotkeyNotice->font();
    small.setPixelSize(9);
    lblHotkeyNotice->setFont(small);
    lblHotkeyNotice->setText(
        u"This desktop lets no program take hotkeys: bind \"quillory-cli --show-hide\" and "
        "\"quillory-cli --translate\" in its keyboard settings."_s);
    SetTextKey(lblHotkeyNotice, u"LBL_HOTKEY_NONE");
    lblHotkeyNotice->hide();
    lblHotkeyDesktop = new QLabel(this);
    lblHotkeyDesktop->setObjectName(u"lblHotkeyDesktop"_s);
    lblHotkeyDesktop->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHotkeyDesktop->setSizePolicy(wide);
    lblHotkeyDesktop->setWordWrap(true);
    lblHotkeyDesktop->setFont(small);
    lblHotkeyDesktop->hide();
    btnHotkeyGnome = new TQuSpeedButton(this);
    btnHotkeyGnome->setObjectName(u"btnHotkeyGnome"_s);
    btnHotkeyGnome->setFixedHeight(21);
    btnHotkeyGnome->hide();
    connect(btnHotkeyGnome, &QAbstractButton::clicked, this, &TOptionsPage::btnHotkeyGnomeClick);
    lblClipboardDesktop = new QLabel(this);
    lblClipboardDesktop->setObjectName(u"lblClipboardDesktop"_s);
    lblClipboardDesktop->setWordWrap(true);
    lblClipboardDesktop->setFont(small);
    lblClipboardDesktop->setContentsMargins(2, 4, 0, 0);
    lblClipboardDesktop->setText(
        u"GNOME tells a program of the clipboard only while one of its windows has the focus: the "
        "clipboard watch sees a copy made elsewhere once Quillory is brought forward (the show/hide "
        "hotkey). Or start it as an X11 program through XWayland (QT_QPA_PLATFORM=xcb)."_s);
    SetTextKey(lblClipboardDesktop, u"LBL_GNOME_CLIPBOARD");
    // Decided once, here: neither the session nor the way the program is connected to it is asked
    // again later.
    lblClipboardDesktop->setVisible(TGnomeKeybindings::IsGnomeSession() && NativeWaylandClient());
    // Goes in before the last item of the layout, which stays last.
    FUi->layOption->insertWidget(FUi->layOption->count() - 1, lblClipboardDesktop);
    // Needs the two labels and the GNOME button made above, as it puts them into the grid. It also
    // creates the three further hotkey boxes, so nothing before this point may use HotkeyEdits.
    LayOutHotkeys();

    // The items carry the engine's name as data and no text yet. RetranslateEngines fills in the
    // texts by position, so this order and the order of its table must stay the same.
    for (TEngineKind kind :
        {TEngineKind::Web, TEngineKind::Apertium, TEngineKind::Apy, TEngineKind::LibreTranslate})
        FUi->cmbEngine->addItem(QString(), EngineName(kind));
    // Connected after the items are in, because adding the first one makes it current and would
    // already raise the signal.
    connect(FUi->cmbEngine, &QComboBox::currentIndexChanged, this, &TOptionsPage::UpdateEngineControls);
    // Asks input methods not to predict from the key or keep it in their dictionaries.
    FUi->edtApiKey->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    LoadEngine(FOptions->service);
    RetranslateEngines();

    // Closing follows the box at once, saved or not.
    connect(FUi->chkMin, &QCheckBox::toggled, this, [this](bool on) { FOptions->minClose = on; });
}

TOptionsPage::~TOptionsPage() = default;

TMyTipInfo *TOptionsPage::Tip() const
{
    return FTip.data();
}

void TOptionsPage::SetHotkeys(TGlobalHotkeys *hotkeys, const QString *msgHotkey)
{
    // The refusal text is kept as a pointer, not copied: it must outlive the page, and a change to
    // it shows in the next refusal. Null selects a fixed English text. Without a hotkeys object
    // ApplyHotkeys does nothing and the notice stays hidden.
    FHotkeys = hotkeys;
    FMsgHotkey = msgHotkey;
    if (FHotkeys)
        connect(FHotkeys, &TGlobalHotkeys::triggersChanged, this, &TOptionsPage::UpdateHotkeyNotice);
    UpdateHotkeyNotice();
}

QString TOptionsPage::RunCommand() const
{
    // The quotes keep a path with spaces in one piece: /opt/my apps/quillory gives "/opt/my
    // apps/quillory" Start. LoadSaveRunEntry compares the whole text with the stored entry, so a
    // change of form here shows existing entries as switched off.
    return u"\""_s + FProgramPath + u"\" Start"_s;
}

// Says at the button whether the options were stored, unless the save has
// said something else already (a refused hotkey, an unusable address).
void TOptionsPage::btnSaveClick()
{
    FUi->btnSave->SetStatusDown(false);
    // ShowTip counts the balloons it opens. If the count is 3 here and a refused hotkey makes it
    // 4, the "Options saved." below is left out, as it would close the balloon that tells of the
    // refusal.
    const int balloons = FBalloons;
    LoadSaveOptions(TTransfer::Save);
    setFocus();
    // Failures to store come first: this balloon replaces one opened during the save.
    if (!FSaveFailures.isEmpty())
        ShowTip(FUi->btnSave,
            MessageText(u"MSG_OPTIONS_NOT_SAVED"_s, u"The options could not be saved: %s"_s)
                .arg(FSaveFailures.join(u' ')));
    else if (FBalloons == balloons)
        ShowTip(FUi->btnSave, MessageText(u"MSG_OPTIONS_SAVED"_s, u"Options saved."_s));
}

// The word a hotkey box shows for no hotkey is the interface language's; the
// store keeps "None" whatever the language.
QString TOptionsPage::ShownHotkey(const QString &stored) const
{
    // A blank text in the store is shown as no hotkey too, not as an empty box.
    return stored == NoHotkey || stored.trimmed().isEmpty() ? FNoHotkeyText : stored;
}

QString TOptionsPage::StoredHotkey(const QString &shown) const
{
    // Works only while FNoHotkeyText is the very word the boxes show; retranslate changes both
    // together for this reason. Any other text is stored as it stands.
    return shown == FNoHotkeyText ? NoHotkey : shown;
}

void TOptionsPage::LoadSaveOptions(TTransfer transfer)
{
    const bool load = transfer == TTransfer::Load;
    // The run entry, the page's options and the engine each add their errors to this list, and
    // btnSaveClick reads it afterwards. Errors of an earlier save must not be told again.
    if (!load)
        FSaveFailures.clear();
    LoadSaveRunEntry(load);
    if (load) {
        // The page shows what is stored; the rest of the options keep what
        // the window holds.
        TOptions stored;
        stored.Load();
        FOptions->minClose = stored.minClose;
        FOptions->htmlToText = stored.htmlToText;
        FOptions->hotkeyShow = stored.hotkeyShow;
        FOptions->hotkeyTrans = stored.hotkeyTrans;
        FOptions->hotkeyOcr = stored.hotkeyOcr;
        FOptions->hotkeySel = stored.hotkeySel;
        FOptions->hotkeyReplace = stored.hotkeyReplace;
        edtHotkeyOcr->setText(ShownHotkey(FOptions->hotkeyOcr));
        edtHotkeySel->setText(ShownHotkey(FOptions->hotkeySel));
        edtHotkeyReplace->setText(ShownHotkey(FOptions->hotkeyReplace));
        FUi->chkMin->setChecked(FOptions->minClose);
        FUi->edtHotkeyShow->setText(ShownHotkey(FOptions->hotkeyShow));
        FUi->edtHotkeyTrans->setText(ShownHotkey(FOptions->hotkeyTrans));
        FUi->chkTextMode->setChecked(FOptions->htmlToText);
        LoadEngine(stored.service);
    } else {
        FOptions->minClose = FUi->chkMin->isChecked();
        FOptions->htmlToText = FUi->chkTextMode->isChecked();
        FOptions->hotkeyShow = StoredHotkey(FUi->edtHotkeyShow->text());
        FOptions->hotkeyTrans = StoredHotkey(FUi->edtHotkeyTrans->text());
        FOptions->hotkeyOcr = StoredHotkey(edtHotkeyOcr->text());
        FOptions->hotkeySel = StoredHotkey(edtHotkeySel->text());
        FOptions->hotkeyReplace = StoredHotkey(edtHotkeyReplace->text());
        QString error;
        // A failure is noted and the save goes on, so the engine and the hotkeys still get their
        // turn.
        if (!FOptions->SaveOptionsPage(&error))
            FSaveFailures.append(error);
        // The result is not needed: for a refused address SaveEngine has opened its balloon
        // already, the options above are stored, and the hotkeys are still applied.
        SaveEngine();
    }
    // The texts are stored before anything is registered: a refused
    // combination is tried again at the next start.
    if (!load)
        ApplyHotkeys(true);
}

// The start-at-login entry: the box is on when the entry starts this
// program; a save writes it, or deletes whatever entry has the name.
void TOptionsPage::LoadSaveRunEntry(bool load)
{
    TRegistry reg;
    try {
        if (load) {
            // With no key to read, the box is left as it is.
            if (!reg.OpenKey(RunKey, false))
                return;
            // A missing entry reads as an empty text, which cannot equal the quoted command, so
            // the box is cleared. An entry that starts a copy of the program in another folder
            // clears it as well.
            const QString current = reg.ValueExists(ProductName) ? reg.ReadString(ProductName) : QString();
            FUi->chkAutoRun->setChecked(SameIgnoringAsciiCase(current, RunCommand()));
        } else {
            if (!reg.OpenKey(RunKey, true))
                return;
            if (FUi->chkAutoRun->isChecked())
                reg.WriteString(ProductName, RunCommand());
            else if (reg.ValueExists(ProductName))
                reg.DeleteValue(ProductName);
        }
    } catch (const ERegistryException &failure) {
        // A load has nobody waiting for a result, so the error is reported at once. A save leaves
        // it to btnSaveClick, which tells of the failures together.
        if (load)
            ReportError(QString::fromUtf8(failure.what()));
        else
            FSaveFailures.append(QString::fromUtf8(failure.what()));
    }
    reg.CloseKey();
}

void TOptionsPage::ApplyHotkeys(bool report)
{
    if (!FHotkeys)
        return;
    // The combinations come from the boxes, not from FOptions, with the word for no hotkey turned
    // back into "None".
    const THotkeyOutcome outcome = RegisterHotkeys(
        *FHotkeys, StoredHotkey(FUi->edtHotkeyShow->text()), StoredHotkey(FUi->edtHotkeyTrans->text()), true);
    // A desktop without hotkeys is said on the page itself, not for each key.
    const auto refused = [this](bool key, TGlobalHotkeys::TResult result) {
        // Each refusal opens a balloon that closes the one before, so with several refused hotkeys
        // the one checked last stays visible. The order is show, translate, then the list below.
        return key && FHotkeys->IsAvailable() && result != TGlobalHotkeys::TResult::Registered;
    };
    if (report && refused(outcome.ShowKey, outcome.ShowResult))
        ShowRefusal(FUi->edtHotkeyShow);
    if (report && refused(outcome.TransKey, outcome.TransResult))
        ShowRefusal(FUi->edtHotkeyTrans);
    // Sent even when the registration was refused, and with the text as shown in the box.
    if (outcome.TransKey)
        Q_EMIT translateHotkeyChanged(FUi->edtHotkeyTrans->text());
    // GNOME's keybindings, where the user added them, follow the boxes.
    if (report && FGnome && FGnome->State() == TGnomeKeybindings::TState::Present)
        FGnome->Add(FUi->edtHotkeyShow->text(), FUi->edtHotkeyTrans->text());
    // The other hotkeys, each alone.
    const std::pair<int, QLineEdit *> others[] = {
        {HOTKEY_ID_SEL, edtHotkeySel}, {HOTKEY_ID_REPLACE, edtHotkeyReplace}, {HOTKEY_ID_OCR, edtHotkeyOcr}};
    for (const auto &[id, edit] : others) {
        const TOneHotkeyOutcome one = RegisterHotkey(*FHotkeys, id, StoredHotkey(edit->text()), true);
        if (report && refused(one.Key, one.Result))
            ShowRefusal(edit);
    }
}

// A box that takes key combinations, never typed text, and whose text cannot
// be selected.
QLineEdit *TOptionsPage::NewHotkeyEdit(const QString &name)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    // Font and tip come from the designed translate box, so the boxes made here match it. The
    // capture of keys is not set up here but in LayOutHotkeys, for the five boxes alike.
    edit->setFont(FUi->edtHotkeyTrans->font());
    edit->setToolTip(FUi->edtHotkeyTrans->toolTip());
    edit->setText(FNoHotkeyText);
    SetTextKey(edit, u"EDT_HOTKEY");
    return edit;
}

QList<QLineEdit *> TOptionsPage::HotkeyEdits() const
{
    // eventFilter captures keys only for the boxes in this list, and retranslate changes the word
    // for no hotkey only in them. A new hotkey box must be added here as well as in the grid, in
    // LoadSaveOptions and in ApplyHotkeys.
    return {FUi->edtHotkeyShow, FUi->edtHotkeyTrans, edtHotkeySel, edtHotkeyReplace, edtHotkeyOcr};
}

// The five hotkeys in a grid, a short label beside each box, the Save button
// beside the translate hotkey, the desktop's words below it. Where the
// desktop has no hotkeys, the notice and GNOME's offer take the rows of the
// three hotkeys that GNOME's keybindings do not carry.
void TOptionsPage::LayOutHotkeys()
{
    edtHotkeySel = NewHotkeyEdit(u"edtHotkeySel"_s);
    edtHotkeyReplace = NewHotkeyEdit(u"edtHotkeyReplace"_s);
    edtHotkeyOcr = NewHotkeyEdit(u"edtHotkeyOcr"_s);
    const auto label = [this](
                           const QString &name, const QString &text, const char16_t *key, QLineEdit *edit) {
        auto *lbl = new QLabel(text, this);
        lbl->setObjectName(name);
        lbl->setBuddy(edit);
        SetTextKey(lbl, key);
        return lbl;
    };
    lblSel = label(u"lblSel"_s, u"Translate the selection"_s, u"LBL_HOTKEY_SEL", edtHotkeySel);
    lblReplace = label(u"lblReplace"_s, u"Replace the selection"_s, u"LBL_HOTKEY_REPLACE", edtHotkeyReplace);
    lblOcr = label(u"lblOcr"_s, u"Screen area"_s, u"LBL_OCR_HOTKEY", edtHotkeyOcr);
    FUi->lblShow->setBuddy(FUi->edtHotkeyShow);
    FUi->lblTrans->setBuddy(FUi->edtHotkeyTrans);

    // The rows of the design give their widgets to the grid.
    const int at = FUi->layOption->indexOf(FUi->layShow);
    for (QLayout *row :
        {FUi->layShow, FUi->layHotkeyShow, FUi->layTrans, FUi->layHotkeyTrans, FUi->layHotkeyNotice}) {
        // Deleting a layout item does not delete its widget, so the labels, boxes and button
        // survive to be placed in the grid.
        while (QLayoutItem *item = row->takeAt(0))
            delete item; // a widget's item, or a spacer
        FUi->layOption->removeItem(row);
        delete row;
    }
    // The rows are deleted, so the form's pointers to them are cleared rather than left dangling.
    FUi->layShow = FUi->layHotkeyShow = FUi->layTrans = FUi->layHotkeyTrans = FUi->layHotkeyNotice = nullptr;

    auto *grid = new QGridLayout;
    grid->setObjectName(u"layHotkeys"_s);
    grid->setContentsMargins(2, 11, 0, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0); // rows of 22 pixels, a box of 21 at the top of each
    const std::pair<QLabel *, QLineEdit *> rows[] = {{FUi->lblShow, FUi->edtHotkeyShow},
        {FUi->lblTrans, FUi->edtHotkeyTrans}, {lblSel, edtHotkeySel}, {lblReplace, edtHotkeyReplace},
        {lblOcr, edtHotkeyOcr}};
    int r = 0;
    for (const auto &[lbl, edit] : rows) {
        lbl->setMinimumSize(0, 21);
        lbl->setMaximumSize(QWIDGETSIZE_MAX, 21);
        edit->setMinimumSize(110, 21);
        edit->setMaximumSize(250, 21);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        edit->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setAcceptDrops(false);
        // Selections that arise without the event filter, such as the one a line edit makes when
        // Tab enters it, are undone here. Clearing one can raise the signal again; the test for
        // selected text then ends the round.
        connect(edit, &QLineEdit::selectionChanged, edit, [edit = edit] {
            if (edit->hasSelectedText())
                edit->setCursorPosition(int(edit->text().size()));
        });
        grid->addWidget(lbl, r, 0);
        grid->addWidget(edit, r, 1); // at the left, at most its width
        grid->setRowMinimumHeight(r, 22);
        ++r;
    }
    // Row 1 is the translate hotkey's: the rows count from 0 in the order of the table above.
    grid->addWidget(FUi->btnSave, 1, 2, Qt::AlignRight);
    // The boxes widen up to their width first, the space after them then.
    grid->setColumnStretch(1, 1000);
    grid->setColumnStretch(2, 1);
    auto *notice = new QVBoxLayout;
    notice->setSpacing(2);
    notice->addWidget(lblHotkeyNotice);
    notice->addWidget(btnHotkeyGnome, 0, Qt::AlignLeft);
    notice->addStretch(1);
    // Rows 2 to 4 over all three columns, the same cells as the last three hotkeys.
    // UpdateHotkeyNotice shows either the notice or those boxes, not both; showing both would draw
    // them over each other.
    grid->addLayout(notice, 2, 0, 3, 3);
    // What the desktop says of the keys it bound: below the Save button.
    grid->addWidget(lblHotkeyDesktop, 2, 2, 3, 1);
    FUi->layOption->insertLayout(at, grid);
}

// ------------------------------------------------------------------ engine

namespace {

bool IsServer(TEngineKind kind)
{
    // The kinds whose address the user types. For the others the address box is disabled and
    // SaveEngine does not read it.
    return kind == TEngineKind::Apy || kind == TEngineKind::LibreTranslate;
}

} // namespace

TEngineKind TOptionsPage::ChosenEngine() const
{
    // Reads the item's data, not its text, so the choice does not depend on the language. A name
    // that does not parse counts as the web service.
    return ParseEngineName(FUi->cmbEngine->currentData().toString()).value_or(TEngineKind::Web);
}

// A server left at its default shows an empty address, the default as its
// placeholder.
void TOptionsPage::LoadEngine(const TServiceSettings &stored)
{
    FUi->cmbEngine->setCurrentIndex(FUi->cmbEngine->findData(EngineName(stored.Engine)));
    // An address stored for the web service is not shown in the box either, but SaveEngine carries
    // it over.
    const bool ownAddress = IsServer(stored.Engine) && stored.Address != TServiceSettings::DefaultAddress;
    FUi->edtAddress->setText(ownAddress ? stored.Address : QString());
    FUi->edtApiKey->setText(stored.ApiKey);
    FUi->chkFallback->setChecked(stored.OfflineFallback);
    // Called outright, because setCurrentIndex raises no signal when the stored engine is the one
    // already chosen.
    UpdateEngineControls();
}

void TOptionsPage::UpdateEngineControls()
{
    const TEngineKind kind = ChosenEngine();
    // Fresh settings with only the engine set, so that EngineAddress() answers with that engine's
    // default and not with the address in use.
    TServiceSettings defaults;
    defaults.Engine = kind;
    FUi->edtAddress->setEnabled(IsServer(kind));
    FUi->edtAddress->setPlaceholderText(
        IsServer(kind) ? defaults.EngineAddress() : MessageText(u"EDT_ADDRESS_EMPTY"_s, u"Server address"_s));
    FUi->edtApiKey->setPlaceholderText(MessageText(u"EDT_APIKEY_EMPTY"_s, u"API key"_s));
    // Disabling leaves the text in place: a key typed for LibreTranslate is there again after a
    // look at another engine, and SaveEngine stores it whichever engine is chosen.
    FUi->edtApiKey->setEnabled(kind == TEngineKind::LibreTranslate);
    FUi->chkFallback->setEnabled(kind == TEngineKind::Web);
}

// Stores the engine's controls; an address that cannot be used keeps all of
// them unsaved and is shown at its box.
bool TOptionsPage::SaveEngine()
{
    TServiceSettings &service = FOptions->service;
    // service refers into FOptions and is changed below; this copy is what the new values are
    // compared with at the end.
    const TServiceSettings before = service;
    const TEngineKind kind = ChosenEngine();
    // The default stands for a server whose box is empty, and for a change from a server to
    // another kind: going from LibreTranslate to the web service must not send the web service's
    // requests to the old server's address.
    QString address = TServiceSettings::DefaultAddress;
    if (IsServer(kind)) {
        const QString typed = FUi->edtAddress->text().trimmed();
        if (!typed.isEmpty()) {
            QString error;
            const std::optional<QString> normal = TServiceSettings::NormalizeAddress(typed, &error);
            // Nothing has been assigned yet, so returning here leaves the engine in use, its key
            // and its address as they were.
            if (!normal) {
                ShowBalloon(FUi->edtAddress, error);
                return false;
            }
            address = *normal;
        }
        FOptions->serviceAddressError.clear();
    } else if (!IsServer(before.Engine)) {
        // The web service's own address, where the store names one, stays.
        address = before.Address;
    }
    service.Engine = kind;
    service.Address = address;
    service.ApiKey = FUi->edtApiKey->text();
    service.OfflineFallback = FUi->chkFallback->isChecked();
    QString error;
    // A failure to store does not undo the new values: they stay in FOptions for this run, and
    // engineChanged is still sent if they differ.
    if (!FOptions->SaveEngine(&error))
        FSaveFailures.append(error);
    FOptions->serviceEngineError.clear();
    // Saving the page with the engine's values untouched sends no signal.
    if (service.Engine != before.Engine || service.Address != before.Address
        || service.ApiKey != before.ApiKey || service.OfflineFallback != before.OfflineFallback)
        Q_EMIT engineChanged();
    return true;
}

void TOptionsPage::RetranslateEngines()
{
    // In the order in which the constructor adds the engines; an item is matched to its text by
    // position alone. The item's data, by which ChosenEngine tells the engines apart, is not
    // changed here.
    const std::pair<const char16_t *, const char16_t *> names[] = {{u"CMB_ENGINE_WEB", u"The web service"},
        {u"CMB_ENGINE_APERTIUM", u"Apertium on this computer"}, {u"CMB_ENGINE_APY", u"An Apertium server"},
        {u"CMB_ENGINE_LIBRETRANSLATE", u"A LibreTranslate server"}};
    for (int i = 0; i < FUi->cmbEngine->count() && i < int(std::size(names)); ++i)
        FUi->cmbEngine->setItemText(
            i, MessageText(QString::fromUtf16(names[i].first), QString::fromUtf16(names[i].second)));
}

void TOptionsPage::ShowBalloon(QLineEdit *edit, const QString &text)
{
    // The focus shows which box the text is about and lets the user correct it at once.
    edit->setFocus();
    ShowTip(edit, text);
}

void TOptionsPage::ShowTip(QWidget *control, const QString &text)
{
    // The tip points a quarter of the way along the control and 10 pixels below its top. A box 110
    // wide at (200, 300) gives 28 for the quarter and so the point (228, 310).
    const QRect box(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QPoint point(box.left() + qRound(box.width() / 4.0), box.top() + 10);
    // At most one balloon of the page is open: a new one closes the last.
    if (FTip)
        FTip->Close();
    FTip = ShowBalloonTip(text, point, window()->font());
    ++FBalloons;
}

void TOptionsPage::ShowRefusal(QLineEdit *edit)
{
    ShowBalloon(edit, FMsgHotkey ? *FMsgHotkey : u"This hotkey key maybe occupied by another program"_s);
}

void TOptionsPage::UpdateHotkeyNotice()
{
    // Without a hotkeys object it is not known what the desktop can do, so the notice stays hidden
    // until SetHotkeys brings one.
    const bool none = FHotkeys && !FHotkeys->IsAvailable();
    lblHotkeyNotice->setVisible(none);
    // GNOME has no portal for hotkeys, but keybindings of its own.
    if (none && !FGnome && TGnomeKeybindings::IsGnomeSession()) {
        // Made once, the first time it is needed, and connected before Read() so that no answer
        // can be missed.
        FGnome = new TGnomeKeybindings(this);
        connect(FGnome, &TGnomeKeybindings::stateChanged, this, &TOptionsPage::UpdateGnomeKeybindings);
        connect(FGnome, &TGnomeKeybindings::failed, this, [this](const QString &error) {
            ShowTip(btnHotkeyGnome,
                MessageText(
                    u"MSG_GNOME_KEYS_FAILED"_s, u"GNOME's keyboard shortcuts could not be changed: %s"_s)
                    .arg(error));
        });
        FGnome->Read();
    }
    // Must also run where FGnome was not made: it then sets the general wording and hides the
    // button.
    UpdateGnomeKeybindings();
    for (QWidget *row : std::initializer_list<QWidget *> {
             lblSel, edtHotkeySel, lblReplace, edtHotkeyReplace, lblOcr, edtHotkeyOcr})
        row->setVisible(!none);
    QString desktop;
    // Says something only where there is something to say: with show/hide bound to Ctrl+Alt+Q and
    // translate to nothing it reads "show/hide Ctrl+Alt+Q, translate -". Where neither has a
    // description, the X11 hint may take its place; otherwise the label is hidden.
    if (FHotkeys && !none) {
        // A desktop that binds the keys itself says which it bound.
        const QString show = FHotkeys->TriggerDescription(HOTKEY_ID_SHOW);
        const QString trans = FHotkeys->TriggerDescription(HOTKEY_ID_TRANS);
        if (!show.isEmpty() || !trans.isEmpty())
            desktop = u"The desktop bound: show/hide %1, translate %2."_s.arg(
                show.isEmpty() ? u"-"_s : show, trans.isEmpty() ? u"-"_s : trans);
        else if (X11ClientInWaylandSession())
            desktop = u"As an X11 program in a Wayland session, hotkeys work only while an X11 window has "
                      "the focus (KDE: \"Legacy X11 App Support\" in System Settings)."_s;
    }
    lblHotkeyDesktop->setText(desktop);
    lblHotkeyDesktop->setVisible(!desktop.isEmpty());
}

// The button says what a click does; the notice, what GNOME runs now.
void TOptionsPage::UpdateGnomeKeybindings()
{
    const bool none = FHotkeys && !FHotkeys->IsAvailable();
    // Without FGnome the state counts as Unavailable, which leads to the general notice and no
    // button.
    const TGnomeKeybindings::TState state = FGnome ? FGnome->State() : TGnomeKeybindings::TState::Unavailable;
    btnHotkeyGnome->setVisible(none && state != TGnomeKeybindings::TState::Unavailable);
    // While the state is still unknown the button is visible but cannot be pressed, since it is
    // not clear whether a click should add or remove.
    btnHotkeyGnome->setEnabled(state != TGnomeKeybindings::TState::Unknown);
    if (!none || !FGnome || state == TGnomeKeybindings::TState::Unavailable) {
        lblHotkeyNotice->setText(MessageText(u"LBL_HOTKEY_NONE"_s,
            u"This desktop lets no program take hotkeys: bind \"quillory-cli --show-hide\" and "
            "\"quillory-cli --translate\" in its keyboard settings."_s));
        return;
    }
    const bool present = state == TGnomeKeybindings::TState::Present;
    btnHotkeyGnome->SetCaption(present ? MessageText(u"BTN_GNOME_KEYS_REMOVE"_s, u"Remove from GNOME"_s)
                                       : MessageText(u"BTN_GNOME_KEYS_ADD"_s, u"Add to GNOME"_s));
    // At least 87 pixels, otherwise the caption and 16 for the margins: a caption 60 wide would
    // need 76 and gets 87, one of 100 gets 116.
    btnHotkeyGnome->setFixedWidth(
        std::max(87, btnHotkeyGnome->fontMetrics().horizontalAdvance(btnHotkeyGnome->Caption()) + 16));
    lblHotkeyNotice->setText(present
            ? MessageText(u"LBL_GNOME_KEYS_PRESENT"_s,
                u"GNOME's keyboard shortcuts run quillory-cli for the hotkeys."_s)
            : MessageText(u"LBL_GNOME_KEYS_ABSENT"_s,
                u"GNOME gives programs no hotkeys: add them to its keyboard shortcuts?"_s));
}

void TOptionsPage::btnHotkeyGnomeClick()
{
    // The page is not updated here: the outcome comes by stateChanged or failed, as connected in
    // UpdateHotkeyNotice.
    if (!FGnome || FGnome->State() == TGnomeKeybindings::TState::Unknown)
        return;
    if (FGnome->State() == TGnomeKeybindings::TState::Present)
        FGnome->Remove();
    else
        FGnome->Add(FUi->edtHotkeyShow->text(), FUi->edtHotkeyTrans->text());
}

bool TOptionsPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || !HotkeyEdits().contains(edit))
        return TQuPaintPanel::eventFilter(watched, event);
    switch (event->type()) {
    // Accepting the override makes Qt deliver the key as an ordinary key press, which the next
    // case captures. Otherwise a combination that is also a shortcut of the window would set that
    // off instead.
    case QEvent::ShortcutOverride:
        // Every key is the box's, none a shortcut of the window.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        // Tab moves on as in any form; nothing else reaches the box.
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning false passes the key on to the box, so focus can leave it by keyboard.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        edtHotkeyTransKeyDown(edit, key);
        return true;
    }
    // Swallowed so that text composed by an input method cannot get into the box past the key
    // capture.
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The text cannot be selected: the caret stays at its end.
        edit->setFocus(Qt::MouseFocusReason);
        edit->deselect();
        edit->setCursorPosition(int(edit->text().size()));
        return true;
    default:
        return TQuPaintPanel::eventFilter(watched, event);
    }
}

// The capture: a named key with the modifiers held makes the text; any
// other key clears it to the word for no hotkey.
void TOptionsPage::edtHotkeyTransKeyDown(QLineEdit *edit, QKeyEvent *event)
{
    // Serves the five hotkey boxes, not the translate box alone; edit is the one that has the key.
    // Nothing is registered or stored until the page is saved.
    const Qt::KeyboardModifiers held = event->modifiers();
    quint32 virtualKey = 0;
    // Keypad keys have no name here, whatever their key.
    if (!(held & Qt::KeypadModifier))
        virtualKey = VirtualKeyFromQtKey(event->key());
    // A modifier key counts as held while it goes down, whatever the
    // platform says of its own press.
    const int key = event->key();
    // With Ctrl held and Shift going down, both are passed as held even if the event lists only
    // Ctrl.
    const auto text = CaptureHotkeyText(virtualKey, (held & Qt::ShiftModifier) || key == Qt::Key_Shift,
        (held & Qt::ControlModifier) || key == Qt::Key_Control,
        (held & Qt::AltModifier) || key == Qt::Key_Alt);
    edit->setText(text.value_or(FNoHotkeyText));
    edit->deselect();
    edit->setCursorPosition(int(edit->text().size()));
}

void TOptionsPage::retranslate(const TLanguageSection &section)
{
    // First, because MessageText looks in FSection for the texts set below.
    FSection = section;
    ApplyTextKeys(section, this);
    const QString noHotkey = MessageText(u"EDT_NO_HOTKEY"_s, NoHotkey);
    // Boxes that show the old word are changed before FNoHotkeyText is. Were a box left on the old
    // word, StoredHotkey would no longer know it and would store that word as if it were a hotkey.
    for (QLineEdit *edit : HotkeyEdits())
        if (edit->text() == FNoHotkeyText)
            edit->setText(noHotkey);
    FNoHotkeyText = noHotkey;
    RetranslateEngines();
    // Renews the placeholders of the address and key boxes, which are set there and not by text
    // keys.
    UpdateEngineControls();
    // Shows the present state in the new language; what the last change could not do is no longer
    // listed.
    ShowBrowsers(nullptr, false);
    // Comes after ApplyTextKeys because the notice carries the key of the general wording, which
    // GNOME's own wording has to replace where it applies.
    UpdateGnomeKeybindings();
}

// ---------------------------------------------------------------- browsers

void TOptionsPage::SetMenuCaptions(const QString &optionCaption, const QString &transCaption)
{
    // Used by the next change started from this page; entries already made keep their captions
    // until then.
    FIEOptionCaption = optionCaption;
    FIETransCaption = transCaption;
}

void TOptionsPage::UpdateIEButtons()
{
    const QList<TQuSpeedButton *> buttons {FUi->btnIEAdd, FUi->btnIEDel, FUi->btnIEAdd2, FUi->btnIEDel2};
    // A change is under way, so what exists now may be different in a moment; the handler of
    // finished calls this again.
    if (FBrowserChanging) {
        for (TQuSpeedButton *button : buttons)
            button->setEnabled(false);
        return;
    }
    FUi->btnIEDel->setEnabled(false);
    FUi->btnIEAdd->setEnabled(true);
    // If the key can be written, exactly one of the pair is enabled, by whether the entry exists.
    // If not, the setting above stands: Add enabled, Delete disabled.
    if (ToolbarKeyWritable()) {
        FUi->btnIEDel->setEnabled(ToolbarEntryExists());
        FUi->btnIEAdd->setEnabled(!FUi->btnIEDel->isEnabled());
    }
    // Only the translate entry counts: Add renews an options entry left alone.
    FUi->btnIEDel2->setEnabled(!FindMenuExtEntry(false).isEmpty());
    FUi->btnIEAdd2->setEnabled(!FUi->btnIEDel2->isEnabled());
}

void TOptionsPage::SetBrowserChanges(TBrowserChanges *changes)
{
    // The former object may still finish a change; its signal must no longer reach this page.
    if (FBrowserChanges)
        disconnect(FBrowserChanges, nullptr, this, nullptr);
    FBrowserChanges = changes;
    // The renewal at start is the window's; the other changes are this page's.
    connect(FBrowserChanges, &TBrowserChanges::finished, this,
        [this](TBrowserChanges::TKind kind, const TBrowserSetup &outcome) {
            using TKind = TBrowserChanges::TKind;
            if (kind == TKind::Renew)
                return;
            // Cleared before UpdateIEButtons, which would otherwise disable the buttons again.
            FBrowserChanging = false;
            UpdateIEButtons();
            ShowBrowsers(&outcome, kind == TKind::AddButton || kind == TKind::AddMenu);
            Q_EMIT browserChangeFinished();
        });
}

TBrowserChanges *TOptionsPage::BrowserChanges()
{
    // If no object was handed in, the page makes one of its own at the first change, owned as its
    // child.
    if (!FBrowserChanges)
        SetBrowserChanges(new TBrowserChanges(this));
    return FBrowserChanges;
}

// One change at a time from this page: the buttons stay disabled until it
// has finished.
void TOptionsPage::StartBrowserChange(int kind)
{
    TBrowserChanges::TRequest request;
    request.Kind = TBrowserChanges::TKind(kind);
    request.ProgramFolder = FProgramFolder;
    request.OptionCaption = FIEOptionCaption;
    request.TransCaption = FIETransCaption;
    // The flag, the buttons and the text are set before Start, so that they cannot overwrite what
    // the handler of finished shows, however soon it is called.
    FBrowserChanging = true;
    UpdateIEButtons();
    FUi->lblBrowsers->setText(
        MessageText(u"MSG_BROWSERS_CHANGING"_s, u"Changing the browser additions..."_s));
    BrowserChanges()->Start(request);
}

void TOptionsPage::btnIEAddClick()
{
    FUi->btnIEAdd->SetStatusDown(false);
    StartBrowserChange(int(TBrowserChanges::TKind::AddButton));
}

void TOptionsPage::btnIEDelClick()
{
    FUi->btnIEDel->SetStatusDown(false);
    StartBrowserChange(int(TBrowserChanges::TKind::RemoveButton));
}

void TOptionsPage::btnIEAdd2Click()
{
    FUi->btnIEAdd2->SetStatusDown(false);
    StartBrowserChange(int(TBrowserChanges::TKind::AddMenu));
}

void TOptionsPage::btnIEDel2Click()
{
    FUi->btnIEDel2->SetStatusDown(false);
    StartBrowserChange(int(TBrowserChanges::TKind::RemoveMenu));
}

QString TOptionsPage::MessageText(const QString &key, const QString &fallback) const
{
    // Texts mark their place with %s, which QString::arg does not know. Turned into %1, "Set up
    // for: %s." filled with "Firefox" reads "Set up for: Firefox.". The fallbacks go through the
    // same change, so they are written with %s too.
    QString text = FSection.Given(key) ? FSection.Value(key) : fallback;
    return text.replace(u"%s"_s, u"%1"_s);
}

// Which browsers have the extension, and what they do with it next; after a
// change, also what of it could not be done.
void TOptionsPage::ShowBrowsers(const TBrowserSetup *outcome, bool added)
{
    QStringList lines;
    // When the change was not recorded, only its errors are shown and the state of the browsers is
    // left out.
    if (outcome && !outcome->recorded) {
        lines.append(MessageText(u"MSG_BROWSERS_NOT_CHANGED"_s, u"Nothing was changed: %s"_s)
                         .arg(outcome->errors.join(u' ')));
        FUi->lblBrowsers->setText(lines.join(u' '));
        return;
    }
    // Asked afresh and not taken from outcome, so the same lines can be shown with no change
    // before them, as after a change of language.
    const TBrowserSetup present = BrowsersSetUp();
    // Firefox has the extension only in a profile; its host alone is not
    // enough.
    const bool firefox = present.firefox && present.firefoxProfiles > 0;
    QStringList names;
    if (present.chromium)
        names.append(u"Chromium"_s);
    if (firefox)
        names.append(u"Firefox"_s);
    if (!names.isEmpty())
        lines.append(MessageText(u"MSG_BROWSERS_SET_UP"_s, u"Set up for: %s."_s).arg(names.join(u", "_s)));
    if (present.chromium)
        lines.append(MessageText(
            u"MSG_BROWSERS_CHROMIUM"_s, u"Chromium takes the extension when it is next started."_s));
    if (firefox)
        lines.append(MessageText(u"MSG_BROWSERS_FIREFOX"_s,
            u"Firefox asks you to enable the extension when it is next started."_s));
    else if (present.firefox)
        lines.append(MessageText(u"MSG_BROWSERS_FIREFOX_NO_PROFILE"_s,
            u"Firefox has no profile yet: the extension goes into it when Quillory next starts after "
            "Firefox has made one."_s));
    const TBrowserPlaces places = TBrowserPlaces::ForUser();
    // Said only after something was added; on a removal or a mere redisplay the lack of a browser
    // is no news.
    if (added && !places.ChromiumInstalled() && !places.FirefoxInstalled())
        lines.append(MessageText(
            u"MSG_BROWSERS_NONE"_s, u"No web browser was set up: neither Chromium nor Firefox was found."_s));
    // Comes last: parts of a recorded change may have failed, and their errors follow the state
    // that resulted.
    if (outcome)
        lines.append(outcome->errors);
    FUi->lblBrowsers->setText(lines.join(u' '));
}
