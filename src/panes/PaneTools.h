#pragma once

#include <QIcon>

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
    SelectAll, // a menu entry only
};

// A small picture of the command for its 21 x 21 tool button.
QIcon PaneCommandGlyph(TPaneCommand command);

// Which of a pane's commands are enabled.
struct TPaneCommandState
{
    bool Clear = false;
    bool Open = true; // opening a file is always possible
    bool Save = false;
    bool Copy = false;
    bool Cut = false;
    bool Paste = false;
    bool Undo = false;
    bool Redo = false;
    bool Print = false;
    bool SelectAll = false;

    bool Enabled(TPaneCommand command) const;
};

// The tool buttons, as the idle handler sets them: Save and Print follow
// Clear (text present), Cut follows Copy.
TPaneCommandState PaneToolState(const TQuWebBrowser &pane);

// The popup menu entries, as they are set when it opens: Cut follows CanCut.
TPaneCommandState PaneMenuState(const TQuWebBrowser &pane);
