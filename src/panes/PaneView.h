#pragma once

#include "look/QuPanel.h"
#include "panes/PaneTools.h"

#include <QList>

class QAction;
class QMenu;
class QToolButton;
class TLanguageSection;
class TQuWebBrowser;

// One document pane as the window shows it: the pane in a one-pixel border
// of the scheme's colour, its popup menu and its tool buttons, all made from
// one table of commands. The source pane opens files and takes drops; the
// destination pane only shows and saves. Controls are named after the pane
// (quwbSrc, pmSrc, btnCopySrc, mniCopySrc, and Dst for the other).
class TPaneView : public TQuPaintPanel
{
    Q_OBJECT

public:
    enum class TRole
    {
        Source,
        Destination,
    };

    TPaneView(TRole role, QWidget *parent = nullptr);

    TQuWebBrowser *Pane() const { return FPane; }
    QMenu *Menu() const { return FMenu; }
    // The tool buttons in a row of their own, for the owner to place.
    QWidget *ToolStrip() const { return FStrip; }

    // Menu captions from the interface language; the buttons' hints follow.
    void retranslate(const TLanguageSection &section);
    // Enables the tool buttons as the pane's state allows; run whenever
    // the pane says that state changed.
    void UpdateTools();
    // The Speak button shows Stop while the pane is spoken; it stays
    // enabled then, whatever the pane holds.
    void SetSpeaking(bool speaking);
    bool Speaking() const { return FSpeaking; }
    QToolButton *SpeakButton() const;

Q_SIGNALS:
    void openRequested();
    void saveRequested();
    // The pane was emptied by its Clear command.
    void cleared();
    // Speak, or Stop while the pane is spoken, was chosen.
    void speakRequested();

private:
    struct TEntry
    {
        TPaneCommand Command;
        QAction *Item;
        QToolButton *Button;
    };

    void Run(TPaneCommand command);
    void UpdateMenu();

    TRole FRole;
    TQuWebBrowser *FPane = nullptr;
    QMenu *FMenu = nullptr;
    QWidget *FStrip = nullptr;
    QList<TEntry> FEntries;
    bool FSpeaking = false;
    QString FSpeakHint = QStringLiteral("Speak");
    QString FStopHint = QStringLiteral("Stop speaking");
};
