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
