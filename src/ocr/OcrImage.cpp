/*
 * Loads a picture for recognition and turns down one that is too big. The size rule is applied
 * twice, to what the header claims and again to the decoded image, so a header that says nothing
 * or something wrong does not get past it. A failure returns early with Error set and Image left
 * null.
 */
#include "ocr/OcrImage.h"

#include <QFile>
#include <QImageReader>

using namespace Qt::StringLiterals;

QString RefuseOcrSize(const QSize &size)
{
    if (!size.isValid() || size.isEmpty())
        return u"the picture has no size"_s;
    // A picture can pass the side test and still fail on pixels: 20000 x 20000 is 400 million, ten
    // times the limit.
    if (size.width() > MaxOcrSide || size.height() > MaxOcrSide
        || qint64(size.width()) * size.height() > MaxOcrPixels)
        return u"the picture is too large (%1 x %2 pixels; at most %3 megapixels and %4 pixels a side)"_s
            .arg(size.width())
            .arg(size.height())
            .arg(MaxOcrPixels / 1'000'000)
            .arg(MaxOcrSide);
    return {};
}

TOcrImageRead ReadOcrImage(const QString &fileName)
{
    TOcrImageRead read;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        read.Error = u"%1: %2"_s.arg(fileName, file.errorString());
        return read;
    }
    // At four bytes a pixel the limit set below comes to 152 whole megabytes; the one added covers
    // the fraction cut off.
    QImageReader reader(&file);
    // The decoder's own bound, in megabytes, for formats whose header says
    // nothing of the size.
    reader.setAllocationLimit(int(MaxOcrPixels * 4 / (1024 * 1024)) + 1);
    if (!reader.canRead()) {
        read.Error = u"%1: not a picture that can be read"_s.arg(fileName);
        return read;
    }
    const QSize size = reader.size();
    if (size.isValid()) {
        if (const QString refusal = RefuseOcrSize(size); !refusal.isEmpty()) {
            read.Error = u"%1: %2"_s.arg(fileName, refusal);
            return read;
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        read.Error = u"%1: the picture cannot be read (%2)"_s.arg(fileName, reader.errorString());
        return read;
    }
    if (const QString refusal = RefuseOcrSize(image.size()); !refusal.isEmpty()) {
        read.Error = u"%1: %2"_s.arg(fileName, refusal);
        return read;
    }
    read.Image = std::move(image);
    return read;
}
