/*
 * Converts hotkeys between three forms: the stored text, a virtual key with modifier flags, and
 * Qt's key combination. A key press goes from Qt key to virtual key to text; stored text is parsed
 * back into a THotkey, which then becomes a combination. Two tables hold the irregular keys, while
 * digits, letters and function keys are computed from their code ranges. The functions keep no
 * state between calls.
 */
#include "platform/HotkeyText.h"

using namespace Qt::StringLiterals;

namespace {

struct TNamedKey
{
    quint32 VirtualKey;
    const char16_t *Shown;
    // The shown name without its spaces, since the parse strips spaces before it compares. A new
    // entry must keep the two in step.
    const char16_t *Parsed;
};

// The keys with names besides letters, digits and function keys, in the
// order the parse tries them.
constexpr TNamedKey NamedKeys[] = {
    {20, u"Caps Lock", u"CapsLock"},
    {33, u"Page Up", u"PageUp"},
    {34, u"Page Down", u"PageDown"},
    {35, u"End", u"End"},
    {36, u"Home", u"Home"},
    {37, u"Left", u"Left"},
    {38, u"Up", u"Up"},
    {39, u"Right", u"Right"},
    {40, u"Down", u"Down"},
    {45, u"Insert", u"Insert"},
};

struct TQtKey
{
    quint32 VirtualKey;
    Qt::Key Key;
};

// Shift, Control and Alt are listed for the lookup from a Qt key; HotkeyCombination passes over
// them.
constexpr TQtKey QtKeys[] = {
    {16, Qt::Key_Shift},
    {17, Qt::Key_Control},
    {18, Qt::Key_Alt},
    {20, Qt::Key_CapsLock},
    {33, Qt::Key_PageUp},
    {34, Qt::Key_PageDown},
    {35, Qt::Key_End},
    {36, Qt::Key_Home},
    {37, Qt::Key_Left},
    {38, Qt::Key_Up},
    {39, Qt::Key_Right},
    {40, Qt::Key_Down},
    {45, Qt::Key_Insert},
    {144, Qt::Key_NumLock},
    {145, Qt::Key_ScrollLock},
};

// Codes 112 to 135 are F1 to F24.
bool IsFunctionKey(quint32 virtualKey)
{
    return virtualKey >= 112 && virtualKey <= 135;
}

} // namespace

// Takes the modifiers out of the text and matches what remains against the key names, with regard
// to case. "Ctrl + Alt + T" leaves "T", giving key 84 and modifiers 3. An unknown key leaves
// VirtualKey at 0, though modifiers already found stay set.
THotkey ParseHotkeyText(const QString &text)
{
    THotkey hotkey;
    if (text == u"None"_s || text.trimmed().isEmpty())
        return hotkey;
    if (text.contains(u"Ctrl"_s))
        hotkey.Modifiers |= MOD_CONTROL;
    if (text.contains(u"Alt"_s))
        hotkey.Modifiers |= MOD_ALT;
    if (text.contains(u"Shift"_s))
        hotkey.Modifiers |= MOD_SHIFT;
    QString rest = text;
    // No key name contains one of these words, so removing them leaves the name whole.
    for (const QString &word : {u"Ctrl"_s, u"Alt"_s, u"Shift"_s}) {
        const qsizetype at = rest.indexOf(word);
        if (at >= 0)
            rest.remove(at, word.size());
    }
    rest.remove(u' ');
    rest.remove(u'+');

    for (const TNamedKey &named : NamedKeys) {
        if (rest == QString::fromUtf16(named.Parsed)) {
            hotkey.VirtualKey = named.VirtualKey;
            return hotkey;
        }
    }
    // A lone "F" is taken here as the letter; function keys need a number after it.
    if (rest.size() == 1) {
        const char16_t c = rest.at(0).unicode();
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
            hotkey.VirtualKey = c;
            return hotkey;
        }
    }
    if (rest.startsWith(u'F')) {
        bool ok = false;
        const int n = rest.mid(1).toInt(&ok);
        if (ok) {
            // "F12" gives 12 + 111 = 123.
            hotkey.VirtualKey = quint32(n + 111);
            return hotkey;
        }
    }
    if (rest == u"NumLock"_s)
        hotkey.VirtualKey = 144;
    else if (rest == u"Scroll"_s)
        hotkey.VirtualKey = 145;
    return hotkey;
}

std::optional<QString> HotkeyKeyName(quint32 virtualKey)
{
    if (virtualKey >= 16 && virtualKey <= 18)
        return QString();
    for (const TNamedKey &named : NamedKeys)
        if (named.VirtualKey == virtualKey)
            return QString::fromUtf16(named.Shown);
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return QString(QChar(char16_t(virtualKey)));
    if (IsFunctionKey(virtualKey))
        return u"F"_s + QString::number(virtualKey - 111);
    if (virtualKey == 144)
        return u"Num Lock"_s;
    if (virtualKey == 145)
        return u"Scroll"_s;
    return std::nullopt;
}

std::optional<QString> CaptureHotkeyText(quint32 virtualKey, bool shift, bool ctrl, bool alt)
{
    const auto name = HotkeyKeyName(virtualKey);
    if (!name)
        return std::nullopt;
    // A bare T becomes "Ctrl + Alt + T", while F12 stays "F12".
    if (!IsFunctionKey(virtualKey) && !shift && !ctrl && !alt)
        ctrl = alt = true;
    // Prefixes go on in front, so they are added in reverse for Ctrl to come first. Shift held by
    // itself has an empty name and gives "Shift + ".
    QString text = *name;
    if (shift)
        text = u"Shift + "_s + text;
    if (alt)
        text = u"Alt + "_s + text;
    if (ctrl)
        text = u"Ctrl + "_s + text;
    return text;
}

quint32 VirtualKeyFromQtKey(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint32('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint32(112 + (key - Qt::Key_F1));
    for (const TQtKey &known : QtKeys)
        if (known.Key == key)
            return known.VirtualKey;
    return 0;
}

QKeyCombination HotkeyCombination(const THotkey &hotkey)
{
    const quint32 vk = hotkey.VirtualKey;
    Qt::Key key = Qt::Key(0);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = Qt::Key(vk); // Qt's codes of digits and letters are theirs
    else if (IsFunctionKey(vk))
        key = Qt::Key(Qt::Key_F1 + int(vk - 112));
    else
        for (const TQtKey &known : QtKeys)
            if (known.VirtualKey == vk && (vk < 16 || vk > 18))
                key = known.Key;
    // Without a key the modifiers are dropped too, so a hotkey of modifiers alone yields the empty
    // combination.
    if (key == Qt::Key(0))
        return QKeyCombination(Qt::NoModifier, Qt::Key(0));
    Qt::KeyboardModifiers modifiers;
    if (hotkey.Modifiers & MOD_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (hotkey.Modifiers & MOD_ALT)
        modifiers |= Qt::AltModifier;
    if (hotkey.Modifiers & MOD_SHIFT)
        modifiers |= Qt::ShiftModifier;
    return QKeyCombination(modifiers, key);
}
