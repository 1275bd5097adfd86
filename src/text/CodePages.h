#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Eight-bit text of the Windows code pages, as old files and RTF's \'hh
// bytes carry it.

// Bytes of Windows-1252; the five unassigned bytes keep their C1 code, so
// every byte gives one character.
QString DecodeWindows1252(QByteArrayView bytes);

// Decodes bytes of a Windows code page given by number; 0 and 1252 are
// Windows-1252, and so is a page the system has no decoder for. The decoder
// of a page is looked up once and keeps its state between calls, so a
// double-byte character split over two calls still comes out whole.
class TCodePageDecoder
{
public:
    QString Decode(int codePage, QByteArrayView bytes);

private:
    int FPage = -1;
    QStringDecoder FDecoder;
};
