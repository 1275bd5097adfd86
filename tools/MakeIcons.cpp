// make-icons SVG OUTDIR NAME SIZE...: renders the program's scalable icon
// into the PNG sizes of the desktop's icon theme, as
// OUTDIR/<size>x<size>/apps/NAME.png.

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>

// Reads the source again for each size, so that each icon is rendered at its final pixel size
// instead of being shrunk from a larger picture. Sizes are handled in the order given, and the
// first failure ends the run, leaving the icons already written in place.
int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: make-icons SVG OUTDIR NAME SIZE...\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        // toInt clears ok for text that is not a whole number, so "48x48" is refused, as are 7 and
        // 1025.
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "make-icons: bad size %s\n", argv[i]);
            return 2;
        }
        QImageReader reader(svg);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(
                stderr, "make-icons: cannot render %s: %s\n", argv[1], qPrintable(reader.errorString()));
            return 1;
        }
        // One arg fills both places of %2: size 48 gives OUTDIR/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
