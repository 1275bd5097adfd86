#pragma once

#include <QKeyCombination>
#include <QString>

#include <optional>

// The text form of a hotkey, as the Options page shows it and the settings
// keep it: "None", or the modifier prefixes in the order "Ctrl + ",
// "Alt + ", "Shift + " followed by a key name ("Ctrl + Alt + T", "F12").
// Keys are the virtual-key codes of the stored texts; modifiers are flags.

inline constexpr quint32 MOD_ALT = 1;
inline constexpr quint32 MOD_CONTROL = 2;
inline constexpr quint32 MOD_SHIFT = 4;

inline constexpr int HOTKEY_ID_SHOW = 1;
inline constexpr int HOTKEY_ID_TRANS = 2;
// Translate a screen area.
inline constexpr int HOTKEY_ID_OCR = 5;

// The selection's hotkeys: translate the text selected in any program, and
// replace it with its translation.
inline constexpr int HOTKEY_ID_SEL = 10;
inline constexpr int HOTKEY_ID_REPLACE = 11;

struct THotkey
{
    // 0: no hotkey.
    quint32 VirtualKey = 0;
    quint32 Modifiers = 0;

    friend bool operator==(const THotkey &, const THotkey &) = default;
};

THotkey ParseHotkeyText(const QString &text);

// The name the capture shows for a key: empty for Shift, Ctrl and Alt
// themselves, nothing for a key without a name (the space bar, Escape...).
std::optional<QString> HotkeyKeyName(quint32 virtualKey);

// The text a key press makes in a hotkey box, with the modifiers held;
// nothing for a key without a name, which clears the box to "None". A
// named key pressed alone gets Ctrl and Alt; function keys stay bare.
std::optional<QString> CaptureHotkeyText(quint32 virtualKey, bool shift, bool ctrl, bool alt);

// The virtual key of a Qt key, 0 for a key without one here.
quint32 VirtualKeyFromQtKey(int key);
// The key combination to register; an empty one when the key has no Qt key.
QKeyCombination HotkeyCombination(const THotkey &hotkey);
