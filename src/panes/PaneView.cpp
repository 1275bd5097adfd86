/*
 * Builds one pane's menu and tool buttons from a single command table and keeps both in step with
 * the pane. The constructor fills FEntries, pairing a menu action with its button where there is
 * one, and the later methods walk that list. A click on either control ends in Run, which forwards
 * editing to the pane and turns opening, saving and speaking into signals for the owner. Button
 * states are refreshed when the pane reports a change, menu states when the menu is about to open;
 * both let FSpeaking override the Speak command.
 */
#include "panes/PaneView.h"

#include "languages/LanguageData.h"
#include "look/SkinColors.h"
#include "look/TextKeys.h"
#include "panes/DocumentPane.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// In a separator row the Command is filler, Print in this table, so Name has to be tested before
// Command is used.
struct TCommandDef
{
    TPaneCommand Command;
    const char16_t *Name; // in control names: btn<Name>Src, mni<Name>Dst
    const char16_t *Caption; // the menu entry's own text
    const char16_t *Key; // its interface text
    bool SourceOnly;
};

// The menu, top to bottom; a null name is a separator.
const TCommandDef MenuOrder[] = {
    {TPaneCommand::Open, u"Open", u"Open", u"MENU_OPEN", true},
    {TPaneCommand::Save, u"Save", u"Save", u"MENU_SAVE", false},
    {TPaneCommand::Print, u"Print", u"Print", u"MENU_PRINT", false},
    {TPaneCommand::Print, nullptr, nullptr, nullptr, false},
    {TPaneCommand::Undo, u"Undo", u"Undo", u"MENU_UNDO", false},
    {TPaneCommand::Redo, u"Redo", u"Redo", u"MENU_REDO", false},
    {TPaneCommand::Print, nullptr, nullptr, nullptr, false},
    {TPaneCommand::Cut, u"Cut", u"Cut", u"MENU_CUT", false},
    {TPaneCommand::Copy, u"Copy", u"Copy", u"MENU_COPY", false},
    {TPaneCommand::Paste, u"Paste", u"Paste", u"MENU_PASTE", false},
    {TPaneCommand::Clear, u"Clear", u"Clear", u"MENU_CLEAR", false},
    {TPaneCommand::SelectAll, u"SelectAll", u"Select All", u"MENU_SELALL", false},
    {TPaneCommand::Print, nullptr, nullptr, nullptr, false},
    {TPaneCommand::Speak, u"Speak", u"Speak", u"MENU_SPEAK", false},
};

// The tool buttons, left to right.
const TPaneCommand StripOrder[] = {TPaneCommand::Clear, TPaneCommand::Open, TPaneCommand::Save,
    TPaneCommand::Copy, TPaneCommand::Cut, TPaneCommand::Paste, TPaneCommand::Undo, TPaneCommand::Redo,
    TPaneCommand::Print, TPaneCommand::Speak};

constexpr int ButtonSize = 21;
constexpr int ButtonStep = 28;

// Finds a command's row by linear search. The command must have a named row in MenuOrder: running
// off the end is undefined behaviour, so a command added to StripOrder needs a menu row as well.
const TCommandDef &Def(TPaneCommand command)
{
    for (const TCommandDef &def : MenuOrder)
        if (def.Name && def.Command == command)
            return def;
    Q_UNREACHABLE();
}

} // namespace

TPaneView::TPaneView(TRole role, QWidget *parent)
    : TQuPaintPanel(parent)
    , FRole(role)
{
    const bool source = role == TRole::Source;
    const QString suffix = source ? u"Src"_s : u"Dst"_s;
    setObjectName(u"qupnl"_s + suffix);
    // The border, in the scheme's colour.
    ShowPaneBorder(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    FPane = new TQuWebBrowser(this);
    FPane->setObjectName(u"quwb"_s + suffix);
    layout->addWidget(FPane);

    FMenu = new QMenu(this);
    FMenu->setObjectName(u"pm"_s + suffix);
    FStrip = new QWidget(this);
    FStrip->setObjectName(u"tools"_s + suffix);

    QHash<TPaneCommand, QAction *> items;
    for (const TCommandDef &def : MenuOrder) {
        if (!def.Name) {
            FMenu->addSeparator();
            continue;
        }
        if (def.SourceOnly && !source)
            continue;
        QAction *item = FMenu->addAction(QString::fromUtf16(def.Caption));
        item->setObjectName(u"mni"_s + QString::fromUtf16(def.Name) + suffix);
        SetTextKey(item, def.Key);
        items.insert(def.Command, item);
    }
    int x = 0;
    for (const TPaneCommand command : StripOrder) {
        const TCommandDef &def = Def(command);
        if (def.SourceOnly && !source)
            continue;
        auto *button = new QToolButton(FStrip);
        button->setObjectName(u"btn"_s + QString::fromUtf16(def.Name) + suffix);
        button->setGeometry(x, 0, ButtonSize, ButtonSize);
        button->setAutoRaise(true);
        // Keeps keyboard focus in the editor when a button is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(PaneCommandGlyph(command));
        button->setIconSize(QSize(16, 16));
        // Reads the action, so it has to come before take() removes it from the hash below. The
        // lookup cannot miss: both loops skip the same rows for the destination, and the strip's
        // commands are all in the menu.
        button->setToolTip(items.value(command)->text());
        SetHintKey(button, def.Key);
        x += ButtonStep;
        FEntries.append({command, items.take(command), button});
    }
    // What is left has no button, here SelectAll, so Button is null in its entry and must be
    // tested before use.
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        FEntries.append({it.key(), it.value(), nullptr});
    // x is one step past the last button. With ten buttons it is 280, giving 280 - 28 + 21 = 273;
    // the destination lacks Open, so nine give 252 - 28 + 21 = 245.
    FStrip->resize(x - ButtonStep + ButtonSize, ButtonSize);

    for (const TEntry &entry : std::as_const(FEntries)) {
        const TPaneCommand command = entry.Command;
        if (entry.Button)
            connect(entry.Button, &QToolButton::clicked, this, [this, command] { Run(command); });
        // A menu entry is its tool button's command, whatever state the
        // button shows at the moment.
        connect(entry.Item, &QAction::triggered, this, [this, command] { Run(command); });
    }
    connect(FMenu, &QMenu::aboutToShow, this, &TPaneView::UpdateMenu);

    FPane->SetPopupMenu(FMenu);
    FPane->SetEnableDrop(source);
    // Enter inserts a line break instead of a new paragraph.
    connect(FPane, &TQuWebBrowser::EnterPressed, FPane, &TQuWebBrowser::InsertLineBreak);
    connect(FPane, &TQuWebBrowser::commandStateChanged, this, &TPaneView::UpdateTools);
    UpdateTools();
}

void TPaneView::Run(TPaneCommand command)
{
    switch (command) {
    case TPaneCommand::Clear:
        FPane->ClearDocument();
        // Sent after the pane is emptied, so receivers find it blank.
        Q_EMIT cleared();
        return;
    case TPaneCommand::Open:
        Q_EMIT openRequested();
        return;
    case TPaneCommand::Save:
        Q_EMIT saveRequested();
        return;
    case TPaneCommand::Speak:
        // The same signal asks for start and stop. FSpeaking does not change here; that is left to
        // SetSpeaking.
        Q_EMIT speakRequested();
        return;
    default:
        break;
    }
    // The editing commands are the pane's own.
    using TOperation = void (TQuWebBrowser::*)();
    static const std::pair<TPaneCommand, TOperation> operations[] = {
        {TPaneCommand::Copy, &TQuWebBrowser::Copy}, {TPaneCommand::Cut, &TQuWebBrowser::Cut},
        {TPaneCommand::Paste, &TQuWebBrowser::Paste}, {TPaneCommand::Undo, &TQuWebBrowser::Undo},
        {TPaneCommand::Redo, &TQuWebBrowser::Redo}, {TPaneCommand::Print, &TQuWebBrowser::Print},
        {TPaneCommand::SelectAll, &TQuWebBrowser::SelectAll}};
    for (const auto &[each, operation] : operations)
        if (each == command)
            (FPane->*operation)();
}

void TPaneView::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, FMenu);
    ApplyTextKeys(section, FStrip);
    // A section without the key leaves the earlier hint in place.
    if (section.Given(u"MENU_SPEAK"_s))
        FSpeakHint = section.Value(u"MENU_SPEAK"_s);
    if (section.Given(u"MENU_SPEAK_STOP"_s))
        FStopHint = section.Value(u"MENU_SPEAK_STOP"_s);
    // The Speak entry carries the MENU_SPEAK key, so while speech runs its caption has to be put
    // back to the stop hint after the keys are applied.
    SetSpeaking(FSpeaking);
}

void TPaneView::UpdateTools()
{
    TPaneCommandState state = PaneToolState(*FPane);
    // Speech must remain stoppable even where the pane's own state would disable the command.
    if (FSpeaking)
        state.Set(TPaneCommand::Speak, true);
    for (const TEntry &entry : std::as_const(FEntries))
        if (entry.Button)
            entry.Button->setEnabled(state.Enabled(entry.Command));
}

void TPaneView::UpdateMenu()
{
    TPaneCommandState state = PaneMenuState(*FPane);
    if (FSpeaking)
        state.Set(TPaneCommand::Speak, true);
    for (const TEntry &entry : std::as_const(FEntries))
        entry.Item->setEnabled(state.Enabled(entry.Command));
}

QToolButton *TPaneView::SpeakButton() const
{
    for (const TEntry &entry : FEntries)
        if (entry.Command == TPaneCommand::Speak)
            return entry.Button;
    return nullptr;
}

// Repeating a call with the same value is harmless; retranslate relies on that to refresh the
// captions.
void TPaneView::SetSpeaking(bool speaking)
{
    FSpeaking = speaking;
    for (const TEntry &entry : std::as_const(FEntries)) {
        if (entry.Command != TPaneCommand::Speak)
            continue;
        const QString &caption = speaking ? FStopHint : FSpeakHint;
        entry.Item->setText(caption);
        if (entry.Button) {
            entry.Button->setIcon(
                PaneCommandGlyph(speaking ? TPaneCommand::StopSpeaking : TPaneCommand::Speak));
            entry.Button->setToolTip(caption);
        }
    }
    // Recomputes the Speak button, whose forced enabling ends when speech does.
    UpdateTools();
}
