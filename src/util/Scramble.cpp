/*
 * Each stored unit is a character XORed with the plain character before it, the seed standing in
 * before the first. Both decoders share one loop and need the seed used for encoding.
 */
#include "util/Scramble.h"

QString ScrambleText(const QString &text, char16_t seed)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t previous = seed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t plain = text[i].unicode();
        out[i] = QChar(char16_t(plain ^ previous));
        previous = plain;
    }
    return out;
}

namespace {

// The chained XOR over size units, unit(i) giving the i-th stored one.
template<typename TUnit> QString Unscramble(qsizetype size, TUnit unit, char16_t seed)
{
    QString out(size, Qt::Uninitialized);
    char16_t state = seed;
    for (qsizetype i = 0; i < size; ++i) {
        // The running state is the previous plain character. With seed 0x5171, "AB" is stored as
        // 0x5130, 0x0003, and decodes back to 0x41, 0x42.
        state ^= unit(i);
        out[i] = QChar(state);
    }
    return out;
}

} // namespace

QString UnscrambleText(const QString &text, char16_t seed)
{
    return Unscramble(
        text.size(), [&text](qsizetype i) { return text[i].unicode(); }, seed);
}

QString UnscrambleBytes(QByteArrayView bytes, char16_t seed)
{
    return Unscramble(
        bytes.size() / 2,
        [bytes](qsizetype i) { return char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)); },
        seed);
}
