/*
 * Pins down how hotkeys pass between text, key numbers and Qt's key combinations.
 * CaptureHotkeyText makes the text from a key press, ParseHotkeyText turns text into a virtual key
 * and modifier bits, and HotkeyCombination turns that pair into a QKeyCombination. The tables fix
 * single cases, and everyNameParsesBack ties capture and parse together over the named keys. Keys
 * are Windows virtual key codes; the modifier bits are 1 for Alt, 2 for Ctrl and 4 for Shift.
 */
#include "platform/HotkeyText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The text form of hotkeys: what a key press makes, and what a stored text
// registers.
class TestHotkeyText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void capture_data();
    void capture();
    void everyNameParsesBack();
    void combination_data();
    void combination();
};

void TestHotkeyText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("virtualKey");
    QTest::addColumn<uint>("modifiers");
    QTest::newRow("None") << u"None"_s << 0u << 0u;
    QTest::newRow("empty") << QString() << 0u << 0u;
    QTest::newRow("blanks") << u"   "_s << 0u << 0u;
    // 84 is the code of T, and 3 is Ctrl (2) plus Alt (1).
    QTest::newRow("Ctrl + Alt + T") << u"Ctrl + Alt + T"_s << 84u << 3u;
    QTest::newRow("F5") << u"F5"_s << 116u << 0u;
    QTest::newRow("Shift + F5") << u"Shift + F5"_s << 116u << 4u;
    QTest::newRow("Ctrl + Shift + Page Up") << u"Ctrl + Shift + Page Up"_s << 33u << 6u;
    QTest::newRow("Ctrl + Alt + Num Lock") << u"Ctrl + Alt + Num Lock"_s << 144u << 3u;
    // Function keys are 111 plus their number: F5 is 116, F13 is 124 and F24 is 135.
    QTest::newRow("Ctrl + Alt + F13") << u"Ctrl + Alt + F13"_s << 124u << 3u;
    QTest::newRow("F alone is the letter") << u"F"_s << 70u << 0u;
    QTest::newRow("F24") << u"F24"_s << 135u << 0u;
    // Modifiers without a key are kept, with 0 as the key.
    QTest::newRow("prefix only") << u"Ctrl + "_s << 0u << 2u;
    QTest::newRow("Caps Lock") << u"Alt + Caps Lock"_s << 20u << 1u;
    QTest::newRow("Scroll") << u"Ctrl + Alt + Scroll"_s << 145u << 3u;
    QTest::newRow("digit") << u"Ctrl + Alt + 7"_s << 55u << 3u;
    // The key is not recognised, but the modifiers read before it stay. In the next row the
    // modifier names fail as well, so both numbers are 0.
    QTest::newRow("lower case is no key") << u"Ctrl + Alt + t"_s << 0u << 3u;
    QTest::newRow("names are case-sensitive") << u"ctrl + alt + T"_s << 0u << 0u;
    // A second key leaves no key at all, not the first or the last one.
    QTest::newRow("two keys") << u"Ctrl + A + B"_s << 0u << 2u;
    QTest::newRow("F with no number") << u"Fx"_s << 0u << 0u;
}

void TestHotkeyText::parse()
{
    QFETCH(QString, text);
    QFETCH(uint, virtualKey);
    QFETCH(uint, modifiers);
    const THotkey hotkey = ParseHotkeyText(text);
    QCOMPARE(hotkey.VirtualKey, virtualKey);
    QCOMPARE(hotkey.Modifiers, modifiers);
}

void TestHotkeyText::capture_data()
{
    QTest::addColumn<uint>("virtualKey");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QString>("text");
    QTest::newRow("Ctrl+Alt+T") << 84u << false << true << true << u"Ctrl + Alt + T"_s;
    // A letter pressed alone gets Ctrl + Alt put before it, and so does Num Lock below; F5 alone
    // stays as it is.
    QTest::newRow("T alone") << 84u << false << false << false << u"Ctrl + Alt + T"_s;
    QTest::newRow("F5 alone") << 116u << false << false << false << u"F5"_s;
    QTest::newRow("Shift+F5") << 116u << true << false << false << u"Shift + F5"_s;
    QTest::newRow("Ctrl+Shift+Page Up") << 33u << true << true << false << u"Ctrl + Shift + Page Up"_s;
    QTest::newRow("Num Lock alone") << 144u << false << false << false << u"Ctrl + Alt + Num Lock"_s;
    // While only modifiers are down the text ends in "+ ", which the parse table reads as no key.
    QTest::newRow("Ctrl alone") << 17u << false << true << false << u"Ctrl + "_s;
    QTest::newRow("Ctrl then Alt") << 18u << false << true << true << u"Ctrl + Alt + "_s;
    QTest::newRow("space bar") << 32u << false << false << false << u"None"_s;
    QTest::newRow("Backspace") << 8u << false << false << false << u"None"_s;
    QTest::newRow("Delete") << 46u << false << false << false << u"None"_s;
    QTest::newRow("Escape") << 27u << true << true << false << u"None"_s;
}

void TestHotkeyText::capture()
{
    QFETCH(uint, virtualKey);
    QFETCH(bool, shift);
    QFETCH(bool, ctrl);
    QFETCH(bool, alt);
    QFETCH(QString, text);
    // An empty result counts as "None", so the rows expecting "None" do not tell the two apart.
    QCOMPARE(CaptureHotkeyText(virtualKey, shift, ctrl, alt).value_or(u"None"_s), text);
}

// Whatever the capture shows, the parse reads back as the same key.
void TestHotkeyText::everyNameParsesBack()
{
    for (quint32 vk = 1; vk < 256; ++vk) {
        const auto name = HotkeyKeyName(vk);
        // Codes without a name, or with an empty one, have no key text that could be read back.
        if (!name || name->isEmpty())
            continue;
        for (const bool shift : {false, true}) {
            // Ctrl is always held, so capture has no reason to add modifiers of its own, and
            // exactly Ctrl, with or without Shift, must come back.
            const QString text = *CaptureHotkeyText(vk, shift, true, false);
            const THotkey hotkey = ParseHotkeyText(text);
            QCOMPARE(hotkey.VirtualKey, vk);
            QCOMPARE(hotkey.Modifiers, MOD_CONTROL | (shift ? MOD_SHIFT : 0));
        }
    }
}

void TestHotkeyText::combination_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeyCombination>("combination");
    QTest::newRow("Ctrl + Alt + T") << u"Ctrl + Alt + T"_s
                                    << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
    QTest::newRow("Shift + F24") << u"Shift + F24"_s << QKeyCombination(Qt::ShiftModifier, Qt::Key_F24);
    QTest::newRow("Page Down") << u"Ctrl + Alt + Page Down"_s
                               << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_PageDown);
    // Qt does have a Key_F25, yet the expected key is 0: the hotkeys end at F24.
    QTest::newRow("F25 has no key") << u"F25"_s << QKeyCombination(Qt::NoModifier, Qt::Key(0));
    QTest::newRow("None") << u"None"_s << QKeyCombination(Qt::NoModifier, Qt::Key(0));
}

void TestHotkeyText::combination()
{
    QFETCH(QString, text);
    QFETCH(QKeyCombination, combination);
    // Goes through the parser first, so a text that names no key must come out as key 0 without
    // modifiers.
    QCOMPARE(HotkeyCombination(ParseHotkeyText(text)), combination);
}

QTEST_GUILESS_MAIN(TestHotkeyText)
#include "tst_HotkeyText.moc"
