#pragma once

#include <QString>

// The built-in language data is kept scrambled by a chained XOR over its
// 16-bit units, so that it is not plain text inside the program.
inline constexpr char16_t LanguageDataSeed = 0x5171;

QString ScrambleText(const QString &text, char16_t seed = LanguageDataSeed);
QString UnscrambleText(const QString &text, char16_t seed = LanguageDataSeed);
// The same over 16-bit units stored little-endian, as the language data is
// kept in the program; an odd last byte is ignored.
QString UnscrambleBytes(QByteArrayView bytes, char16_t seed = LanguageDataSeed);
