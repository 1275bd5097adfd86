#pragma once

#include "platform/gui/GlobalHotkeys.h"

#include <QString>

// What registering the two hotkeys came to.
struct THotkeyOutcome
{
    // The texts named a key (whether or not it could be registered).
    bool ShowKey = false;
    bool TransKey = false;
    // Registered, or the reason it was not; Unavailable where a text names
    // no key.
    TGlobalHotkeys::TResult ShowResult = TGlobalHotkeys::TResult::Unavailable;
    TGlobalHotkeys::TResult TransResult = TGlobalHotkeys::TResult::Unavailable;
};

// Registers the show/hide and the translate hotkey from their texts; with
// replace (a save) both are dropped first, so a text without a key leaves
// none behind.
THotkeyOutcome RegisterHotkeys(
    TGlobalHotkeys &hotkeys, const QString &showText, const QString &transText, bool replace);

// What registering one hotkey came to.
struct TOneHotkeyOutcome
{
    bool Key = false; // the text named a key
    TGlobalHotkeys::TResult Result = TGlobalHotkeys::TResult::Unavailable;
};

// Registers the hotkey of a text under id; with replace (a save) what id
// held is dropped first, so a text without a key leaves none behind.
TOneHotkeyOutcome RegisterHotkey(TGlobalHotkeys &hotkeys, int id, const QString &text, bool replace);
