#pragma once

#include <QImage>
#include <QString>

// A picture for recognition is at most this many pixels, and this many a
// side: far more than any screen, and a bound on the memory the decoding
// and the recognition take.
inline constexpr qint64 MaxOcrPixels = 40'000'000;
inline constexpr int MaxOcrSide = 20'000;

// A picture file read for recognition, or why it was not.
struct TOcrImageRead
{
    QImage Image;
    QString Error; // empty when the picture was read
};

// Reads a picture file. Its size is taken from its header and checked
// before anything is decoded, so a small file that claims a huge picture
// costs nothing; a file that is no picture, or ends early, is refused.
TOcrImageRead ReadOcrImage(const QString &fileName);

// Whether a picture of this size may be recognised; the reason when not.
QString RefuseOcrSize(const QSize &size);
