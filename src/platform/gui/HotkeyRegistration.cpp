/*
 * Turns hotkey texts into registrations and reports for each whether the text named a key and what
 * Register answered.
 */
#include "platform/gui/HotkeyRegistration.h"

#include "platform/HotkeyText.h"

THotkeyOutcome RegisterHotkeys(
    TGlobalHotkeys &hotkeys, const QString &showText, const QString &transText, bool replace)
{
    // Both ids are freed before either is registered, so the two hotkeys can swap combinations in
    // one save; otherwise the first would ask for keys the second still holds.
    if (replace) {
        hotkeys.Unregister(HOTKEY_ID_SHOW);
        hotkeys.Unregister(HOTKEY_ID_TRANS);
    }
    THotkeyOutcome outcome;
    const THotkey show = ParseHotkeyText(showText);
    if (show.VirtualKey != 0) {
        outcome.ShowKey = true;
        outcome.ShowResult = hotkeys.Register(HOTKEY_ID_SHOW, HotkeyCombination(show));
    }
    const THotkey trans = ParseHotkeyText(transText);
    if (trans.VirtualKey != 0) {
        outcome.TransKey = true;
        outcome.TransResult = hotkeys.Register(HOTKEY_ID_TRANS, HotkeyCombination(trans));
    }
    return outcome;
}

TOneHotkeyOutcome RegisterHotkey(TGlobalHotkeys &hotkeys, int id, const QString &text, bool replace)
{
    // Without replace, a text that names no key leaves the old registration in place, since
    // Register is not reached.
    if (replace)
        hotkeys.Unregister(id);
    TOneHotkeyOutcome outcome;
    const THotkey hotkey = ParseHotkeyText(text);
    if (hotkey.VirtualKey != 0) {
        outcome.Key = true;
        outcome.Result = hotkeys.Register(id, HotkeyCombination(hotkey));
    }
    return outcome;
}
