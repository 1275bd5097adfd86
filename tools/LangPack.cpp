// lang-pack OUT FILE...: joins the plain UTF-8 language data files, scrambles
// the text and writes it as UTF-16LE units, the form the program reads.

#include "util/Scramble.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lang-pack OUT FILE...\n");
        return 2;
    }
    QString text;
    for (int i = 2; i < argc; ++i) {
        QFile in(QString::fromLocal8Bit(argv[i]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "lang-pack: cannot read %s\n", argv[i]);
            return 1;
        }
        text += QString::fromUtf8(in.readAll());
        if (!text.endsWith(u'\n'))
            text += u'\n';
    }
    const QString scrambled = ScrambleText(text);
    QByteArray bytes;
    bytes.reserve(scrambled.size() * 2);
    for (QChar c : scrambled) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "lang-pack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
