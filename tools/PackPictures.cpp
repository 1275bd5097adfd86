// pack-pictures OUT BASE FILE...: decodes the program's pictures once, at
// build time, into one file of raw premultiplied ARGB32 images, so that the
// program shows them without an image decoder. Each picture keeps its
// resource path (":/" and its path below BASE) as its name.
//
// The file: "QPIC", then per picture the name's length (uint16) and its
// UTF-8 bytes, the width and the height (uint16 each), and width * height
// pixels of four bytes; every number little-endian, every pixel block
// starting at a multiple of four bytes.

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

void Put16(QByteArray &out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: pack-pictures OUT BASE FILE...\n");
        return 2;
    }
    const QDir base(QString::fromLocal8Bit(argv[2]));
    QByteArray out("QPIC");
    for (int i = 3; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF) {
            std::fprintf(stderr, "pack-pictures: cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray name = (QStringLiteral(":/") + base.relativeFilePath(file)).toUtf8();
        Put16(out, int(name.size()));
        out += name;
        Put16(out, image.width());
        Put16(out, image.height());
        while (out.size() % 4)
            out += '\0';
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                for (int shift = 0; shift < 32; shift += 8)
                    out += char((line[x] >> shift) & 0xFF);
        }
    }
    QFile target(QString::fromLocal8Bit(argv[1]));
    if (!target.open(QIODevice::WriteOnly) || target.write(out) != out.size()) {
        std::fprintf(stderr, "pack-pictures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
