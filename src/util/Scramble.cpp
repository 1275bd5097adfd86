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

QString UnscrambleText(const QString &text, char16_t seed)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t state = seed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        state ^= text[i].unicode();
        out[i] = QChar(state);
    }
    return out;
}

QString UnscrambleBytes(QByteArrayView bytes, char16_t seed)
{
    QString out(bytes.size() / 2, Qt::Uninitialized);
    char16_t state = seed;
    for (qsizetype i = 0; i < out.size(); ++i) {
        state ^= char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8));
        out[i] = QChar(state);
    }
    return out;
}
