// Figures of the text recognition: an 800 x 200 screen area read through
// Quillory's recognizer (its thread, its language data loaded once) against
// the tesseract command on the same picture, side by side.

#include "ocr/TextRecognizer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Must stay at least 1: the medians and the first times are read from the lists without a check
// for empty ones.
constexpr int Runs = 10;

// Both the text drawn into the picture and the reference that Right compares with, so an edit here
// changes both together.
const QStringList Lines {
    u"The quick brown fox jumps over the lazy dog near the river bank."_s,
    u"Seven wizards quietly boxed jugs of fresh milk before dawn, 1987."_s,
    u"Translate this sentence from the screen into another language."_s,
    u"Prices rose by 12% in June; shops stayed open until 9 o'clock."_s,
    u"A dialog box says: the file could not be saved to the disk."_s,
    u"Subtitles pass quickly, and text in pictures cannot be selected."_s,
};

QImage ScreenArea()
{
    const QStringList &lines = Lines;
    QImage image(800, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Baselines step by 30 from 26, so the sixth line sits at 176; a seventh at 206 would fall
    // below the 200 pixel edge.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(12, 26 + int(i) * 30, lines[i]);
    return image;
}

// The share of the characters read right (edit distance), blanks and line
// breaks taken as one blank.
double Right(const QString &read)
{
    const QString a = Lines.join(u' ').simplified();
    const QString b = read.simplified();
    // A single row of the edit distance table is kept: row[j] is the distance from the part of a
    // handled so far to the first j characters of b. Against an empty a that is j.
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which the loop below overwrites before it is
        // needed.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // Three errors in a reference of 300 characters give 99. An empty reading gives 0, and one
    // with more errors than the reference has characters goes below 0.
    return 100.0 * (1.0 - double(row.back()) / double(a.size()));
}

// Sorts its own copy, so the caller's list keeps the order of the runs and constFirst still gives
// the first run. Ten times give index 5, the upper of the two middle ones.
double Median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the application object, which picks its platform plugin when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage picture = ScreenArea();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"area.png"_s);
    picture.save(file);

    // The tesseract command: a process, its data loaded, each time.
    QList<double> command;
    QString commandText;
    const bool haveCommand = !QStandardPaths::findExecutable(u"tesseract"_s).isEmpty();
    for (int i = 0; haveCommand && i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(u"tesseract"_s, {file, u"stdout"_s, u"-l"_s, u"eng"_s});
        process.waitForFinished(120000);
        command.append(double(timer.nsecsElapsed()) / 1e6);
        // Read after the time is taken; the text of the last run is the one that gets scored.
        commandText = QString::fromUtf8(process.readAllStandardOutput());
    }

    // Quillory's recognizer: one request after another, each timed from
    // the request to the answer.
    TTextRecognizer recognizer;
    QList<double> quillory;
    QElapsedTimer timer;
    QString text;
    // Each answer stores its time and sends the next request, so no two requests overlap and one
    // timer is enough.
    QObject::connect(&recognizer, &TTextRecognizer::recognized, &app, [&](int, const TRecognition &result) {
        quillory.append(double(timer.nsecsElapsed()) / 1e6);
        text = result.Text;
        if (quillory.size() == Runs) {
            QGuiApplication::quit();
            return;
        }
        timer.start();
        recognizer.Recognize(picture, u"en"_s);
    });
    // Sent from inside the event loop, since a quit called before exec would have no effect.
    QTimer::singleShot(0, &app, [&] {
        timer.start();
        recognizer.Recognize(picture, u"en"_s);
    });
    QGuiApplication::exec();

    std::printf("800 x 200 screen area, %d runs, median (first)\n", Runs);
    std::printf("  quillory recognizer  %8.1f ms  (%8.1f ms, with the data loaded)  %5.1f %% right\n",
        Median(quillory), quillory.constFirst(), Right(text));
    if (haveCommand) {
        std::printf("  tesseract command    %8.1f ms  (%8.1f ms)                   %5.1f %% right\n",
            Median(command), command.constFirst(), Right(commandText));
        // Below 1 the recognizer is faster: 20 ms against 200 ms prints 0.10x.
        std::printf("  ratio                %8.2fx\n", Median(quillory) / Median(command));
    } else {
        std::printf("  tesseract command    not installed\n");
    }
    return 0;
}
