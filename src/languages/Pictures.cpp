/*
 * Finds a packed picture by name in an index built on the first lookup. The index holds sizes and
 * pointers straight into the resource's data and does not change afterwards, so the pointers
 * FindPicture returns stay good while the program runs.
 */
#include "languages/Pictures.h"

#include <QHash>
#include <QResource>
#include <QString>

namespace {

// The index of the packed pictures, read once.
const QHash<QString, TPicture> &PictureIndex()
{
    static const QHash<QString, TPicture> index = [] {
        QHash<QString, TPicture> pictures;
        const QResource resource(QStringLiteral(":/pictures/Pictures.bin"));
        const auto *data = resource.data();
        const qint64 size = resource.size();
        // Compressed data is refused because the pixels are used in place; the index is then empty
        // and each lookup gives null.
        if (!data || resource.compressionAlgorithm() != QResource::NoCompression || size < 4
            || QByteArrayView(data, 4) != "QPIC")
            return pictures;
        // The low byte comes first: 0x2C, 0x01 is 300.
        auto get16 = [data](qint64 at) { return int(data[at]) | int(data[at + 1]) << 8; };
        qint64 at = 4;
        while (at + 2 <= size) {
            const int nameLength = get16(at);
            at += 2;
            if (at + nameLength + 4 > size)
                break;
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data + at), nameLength);
            at += nameLength;
            TPicture picture {get16(at), get16(at + 2), nullptr};
            // Skips both size fields and rounds up to a multiple of four: from 17 to 21, then 24.
            at = (at + 4 + 3) / 4 * 4;
            const qint64 bytes = qint64(picture.Width) * picture.Height * 4;
            // A picture cut short ends the reading; those before it are kept.
            if (at + bytes > size)
                break;
            picture.Pixels = data + at;
            at += bytes;
            pictures.insert(name, picture);
        }
        return pictures;
    }();
    return index;
}

} // namespace

const TPicture *FindPicture(QStringView name)
{
    const auto &index = PictureIndex();
    const auto it = index.constFind(name.toString());
    return it == index.cend() ? nullptr : &it.value();
}
