// Apertium on this computer: a 1 MB text through quillory-cli against the
// apertium program on the same file (-u: no marks of unknown words, as
// quillory-cli), the first and the next translations of
// a pipeline, and the memory of the open pipelines. Prints figures side by
// side; never fails.
#include "apertium/ApertiumBackend.h"
#include "apertium/ApertiumPipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// EnglishText() wraps its index with a literal 8, the number of entries here, so a sentence added
// or removed means changing that number too.
const char *const Sentences[] = {
    "The weather was cold and the wind blew from the north.",
    "We walked to the station because the bus did not come.",
    "She reads a book every week and writes about it in her diary.",
    "The children were playing in the garden behind the old house.",
    "Prices have risen again, and many families cannot pay their bills.",
    "My brother works in a hospital in the centre of the city.",
    "Do you want to come with us to the market tomorrow morning?",
    "The government announced a new plan for schools and roads.",
};

// Builds at least the asked number of characters and stops at the end of a line, so the text runs
// over by less than one line. The sentences are plain ASCII, which makes characters and UTF-8
// bytes the same count.
QString EnglishText(qsizetype bytes)
{
    QString text;
    int n = 0;
    while (text.size() < bytes) {
        for (int s = 0; s < 5; ++s)
            text += QString::fromLatin1(Sentences[(n * 3 + s) % 8]) + (s == 4 ? u"\n"_s : u" "_s);
        // An empty line follows every fourth line, which gives the programs paragraphs as well as
        // line ends.
        if (++n % 4 == 0)
            text += u'\n';
    }
    return text;
}

struct TRun
{
    double Ms = 0;
    QByteArray Out;
};

// Runs a program to its end, however long it takes, with the file as its standard input. The time
// is wall time and includes the program's start. A program that cannot be started leaves the
// output empty.
TRun RunProgram(const QString &program, const QStringList &args, const QString &inputFile)
{
    QProcess process;
    process.setStandardInputFile(inputFile);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    // Values in braces are evaluated from left to right, so the clock is read before the output is
    // taken out.
    return {double(timer.nsecsElapsed()) / 1e6, process.readAllStandardOutput()};
}

// Gives the wall time in milliseconds from the request to the next pieceFinished. The wait sees
// only signals that come once it has begun, so the backend must answer through the event loop and
// not inside Translate(). A figure near 120000 means that no answer came.
double Translate(TApertiumBackend &backend, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    QSignalSpy done(&backend, &TTranslationBackend::pieceFinished);
    backend.Translate(text, u"en"_s, u"es"_s);
    done.wait(120000);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Keeps the first three fields, the averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/467 1234"
// becomes "0.52 0.58 0.59".
QString LoadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Found from the benchmark's own folder, so the working directory does not matter, but the
    // build must keep src beside that folder.
    const QString cli = QCoreApplication::applicationDirPath() + u"/../src/quillory-cli"_s;

    QTemporaryDir dir;
    const QString input = dir.filePath(u"english.txt"_s);
    {
        // The file lives in a block of its own: its destructor writes out what is buffered and
        // closes it before the two programs read it.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(EnglishText(1024 * 1024).toUtf8());
    }

    // 1 MB: both programs on the same file, one after the other.
    // Without marks of unknown words, as quillory-cli translates by default.
    const TRun apertium = RunProgram(u"apertium"_s, {u"-u"_s, u"eng-spa"_s}, input);
    const TRun quillory =
        RunProgram(cli, {u"--engine"_s, u"apertium"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}, input);
    const QList<QByteArray> a = apertium.Out.split('\n');
    const QList<QByteArray> q = quillory.Out.split('\n');
    // Lines that only one output has count as differing, then the pairs are compared: 5 lines
    // against 7 with one unequal pair give 2 + 1 = 3. A line missing near the top shifts all that
    // follow, so they may count as well.
    int differing = int(qAbs(a.size() - q.size()));
    for (qsizetype i = 0; i < qMin(a.size(), q.size()); ++i)
        differing += a[i] != q[i];
    std::printf("1 MB English to Spanish       apertium -u eng-spa   quillory-cli --engine apertium\n");
    std::printf("  wall time                      %10.0f ms      %10.0f ms   (%.2fx)\n", apertium.Ms,
        quillory.Ms, quillory.Ms / apertium.Ms);
    std::printf("  output lines                   %10lld         %10lld      (%d differ)\n",
        static_cast<long long>(a.size()), static_cast<long long>(q.size()), differing);

    // First translation, cold: the pipeline's start included; how long the
    // call that starts the programs takes, the rest is their loading and the
    // first text through them. Then warmed ahead, as the window does once it
    // is shown: the pipeline started and idle before the first text.
    std::printf("\nen-es pipeline                   load average %s\n", qPrintable(LoadAverage()));
    for (int round = 1; round <= 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        TApertiumBackend cold;
        const double modes = double(timer.nsecsElapsed()) / 1e6;
        // Both startCall and first count from here, so the first translation's figure contains the
        // starting call but not the constructor, which is measured in modes.
        timer.restart();
        QSignalSpy done(&cold, &TTranslationBackend::pieceFinished);
        cold.Translate(u"Good morning."_s, u"en"_s, u"es"_s);
        const double startCall = double(timer.nsecsElapsed()) / 1e6;
        done.wait(120000);
        const double first = double(timer.nsecsElapsed()) / 1e6;

        TApertiumBackend warmed;
        warmed.Prepare(u"en"_s, u"es"_s);
        // With no pipeline in the list this is null; the wait below accepts that and ends at once.
        TApertiumPipeline *pipeline = warmed.Pipelines().value(0);
        (void)QTest::qWaitFor([pipeline] { return !pipeline || !pipeline->Busy(); }, 120000);
        const double warmFirst = Translate(warmed, u"Good morning."_s);
        std::printf(
            "  first, cold (start included)   %8.1f ms   (reading the installed pairs before: %.1f ms; "
            "starting the programs: %.1f ms)\n",
            first, modes, startCall);
        std::printf("  first, warmed ahead            %8.1f ms\n", warmFirst);
    }
    // The first translation opens the pipeline and its time is dropped, so the average below holds
    // only texts sent to a running one.
    TApertiumBackend backend;
    Translate(backend, u"Good morning."_s);
    double nextSum = 0;
    double nextMax = 0;
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        const double ms = Translate(backend, u"The dog is big."_s);
        nextSum += ms;
        nextMax = qMax(nextMax, ms);
    }
    std::printf(
        "  next short text (avg / max of %d) %6.2f ms / %.2f ms\n", rounds, nextSum / rounds, nextMax);
    std::printf("  load average after             %s\n", qPrintable(LoadAverage()));

    // Memory of each open pipeline, and the idle close.
    Translate(backend, u"Hello"_s); // keeps en-es open
    // One spy counts the answers of both backends' pairs, in whichever order they come, and the
    // loop goes on until there are two.
    QSignalSpy finished(&backend, &TTranslationBackend::pieceFinished);
    backend.Translate(u"The house."_s, u"en"_s, u"ca"_s);
    backend.Translate(u"La casa."_s, u"es"_s, u"pt"_s);
    while (finished.size() < 2)
        finished.wait(120000);
    std::printf("\nopen pipelines                   programs   resident memory\n");
    for (TApertiumPipeline *pipeline : backend.Pipelines())
        std::printf("  %-30s %8lld   %10.1f MB\n", qPrintable(pipeline->Name()),
            static_cast<long long>(pipeline->ProcessIds().size()), pipeline->MemoryBytes() / 1048576.0);
    std::printf("\nidle close: after %d s unused (here shortened to 1 s to watch it)\n",
        TApertiumPipeline::DefaultIdleMs / 1000);
    backend.SetIdleMs(1000);
    // The wait ends when no listed pipeline runs, or after 30 s, so a printed time of about 30 s
    // points to one that did not close.
    QElapsedTimer idle;
    idle.start();
    (void)QTest::qWaitFor(
        [&backend] {
            for (TApertiumPipeline *pipeline : backend.Pipelines())
                if (pipeline->IsRunning())
                    return false;
            return true;
        },
        30000);
    qint64 left = 0;
    for (TApertiumPipeline *pipeline : backend.Pipelines())
        left += pipeline->MemoryBytes();
    std::printf(
        "  all closed after %.1f s; memory still held: %.1f MB\n", idle.elapsed() / 1000.0, left / 1048576.0);
    return 0;
}
