/*
 * Turns eight-bit text into UTF-16: Windows-1252 through a small table, other code pages through a
 * Qt decoder that is looked up when the page number changes, with Windows-1252 as the fallback.
 */
#include "text/CodePages.h"

#include <QByteArray>

namespace {

constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uchar(bytes[i]);
        // Just 0x80 to 0x9F need the table: 0x80 gives U+20AC, while 0xE9 passes through as
        // U+00E9.
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

QString TCodePageDecoder::Decode(int codePage, QByteArrayView bytes)
{
    if (codePage == 1252 || codePage == 0)
        return DecodeWindows1252(bytes);
    if (FPage != codePage) {
        // Stored before the lookup, so a page without a decoder is not searched again on the next
        // call.
        FPage = codePage;
        const QByteArray page = QByteArray::number(codePage);
        FDecoder = QStringDecoder(QByteArray("windows-" + page).constData());
        if (!FDecoder.isValid())
            FDecoder = QStringDecoder(QByteArray("CP" + page).constData());
    }
    return FDecoder.isValid() ? FDecoder.decode(bytes) : DecodeWindows1252(bytes);
}
