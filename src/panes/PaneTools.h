#pragma once

#include <QIcon>

#include <bitset>

class TQuWebBrowser;

// The commands of a pane's tool buttons and popup menu, their pictures, and
// when each is enabled.

enum class TPaneCommand
{
    Clear,
    Open,
    Save,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo,
    Print,
    Speak, // Stop while the pane is spoken
    StopSpeaking, // a picture only: the Speak button's while it speaks
    SelectAll, // a menu entry only
};

// A small picture of the command for its 21 x 21 tool button.
QIcon PaneCommandGlyph(TPaneCommand command);

// Which of a pane's commands are enabled.
class TPaneCommandState
{
public:
    bool Enabled(TPaneCommand command) const { return FEnabled.test(std::size_t(command)); }
    void Set(TPaneCommand command, bool enabled) { FEnabled.set(std::size_t(command), enabled); }

private:
    std::bitset<std::size_t(TPaneCommand::SelectAll) + 1> FEnabled;
};

// The tool buttons, as the idle handler sets them: Save and Print follow
// Clear (text present), Cut follows Copy.
TPaneCommandState PaneToolState(const TQuWebBrowser &pane);

// The popup menu entries, as they are set when it opens: Cut follows CanCut.
TPaneCommandState PaneMenuState(const TQuWebBrowser &pane);
