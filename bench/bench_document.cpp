// Figures of document translation outside the requests: a manual page made
// about 1 MB long by repeating its body is parsed, its runs collected, a
// translation of every run written back and the document written out; the
// CPU time of that is printed beside the CPU time of translate-toolkit's
// html2po extracting the same document.
// Then markup of about 4 MB meant to take the parser's time: the CPU time of
// parsing it and collecting its runs.
// Usage: bench_document [MANUAL.html]   (default: the Debian Python policy,
// or zlib's "how" page where python3-dev is not installed)

#include "document/DocumentTranslation.h"
#include "document/HtmlDocument.h"
#include "text/SourceFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double ProcessCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The page with its body repeated until the whole is about 1 MB.
QString Enlarge(const QString &page)
{
    const qsizetype open = page.indexOf(u"<body"_s, 0, Qt::CaseInsensitive);
    const qsizetype start = open < 0 ? -1 : page.indexOf(u'>', open) + 1;
    const qsizetype end = page.lastIndexOf(u"</body>"_s, -1, Qt::CaseInsensitive);
    if (start <= 0 || end < start)
        return page.repeated(std::max<qsizetype>(1, 1024 * 1024 / std::max<qsizetype>(1, page.size())));
    const QString body = page.mid(start, end - start);
    QString out = page.left(start) + body;
    while (out.size() + body.size() < 1024 * 1024)
        out += body;
    return out + page.mid(end);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString source =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/usr/share/doc/python3/python-policy.html"_s;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_document: cannot read %s\n", qPrintable(source));
        return 1;
    }
    const QString html = Enlarge(DecodeTextFile(file.readAll()));
    const QByteArray utf8 = html.toUtf8();

    // Best of three: the figure is the work, not the machine's other load.
    double best = 1e9;
    qsizetype runs = 0;
    qsizetype outSize = 0;
    for (int round = 0; round < 3; ++round) {
        const double start = ProcessCpuSeconds();
        THtmlDocument document(html);
        TTransList list;
        CollectRuns(list, document.Body());
        // A translation of every run, as the service would send it back.
        MapTranslatedLines(list, RunsText(list).toUpper());
        WriteBackRuns(list);
        outSize = document.Serialize().size();
        best = std::min(best, ProcessCpuSeconds() - start);
        runs = list.Count();
    }
    std::printf("Document of %.2f MB (%s repeated), %lld runs: parse, collect, write back and write out: "
                "%.3f s of CPU (limit 0.3 s); %lld characters out\n",
        double(utf8.size()) / (1024 * 1024), qPrintable(source), static_cast<long long>(runs), best,
        static_cast<long long>(outSize));

    QString attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += u" attribute%1=\"v\""_s.arg(i);
    QString manyAttributes;
    for (int i = 0; i < 300; ++i)
        manyAttributes += u" a%1"_s.arg(i);
    const std::pair<const char *, QString> hostile[] = {
        {"200,000 attributes of one element", u"<p"_s + attributes + u">Hello</p>"_s},
        {"500,000 nested <div><b>", u"<div><b>"_s.repeated(500000) + u"Hello"_s},
        {"2,500 elements of 300 attributes", QString(u"<p"_s + manyAttributes + u">x</p>"_s).repeated(2500)},
    };
    for (const auto &[what, markup] : hostile) {
        const double start = ProcessCpuSeconds();
        THtmlDocument document(markup);
        TTransList list;
        CollectRuns(list, document.Body());
        std::printf("%s (%.2f MB): parse and collect: %.3f s of CPU (limit 2 s)\n", what,
            double(markup.size()) / (1024 * 1024), ProcessCpuSeconds() - start);
    }

    const QString html2po = QStandardPaths::findExecutable(u"html2po"_s);
    if (html2po.isEmpty()) {
        std::printf("html2po (translate-toolkit) not found: no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(u"manual.html"_s);
    QFile copy(in);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(utf8) != utf8.size())
        return 1;
    copy.close();
    const double before = ChildrenCpuSeconds();
    QProcess process;
    process.start(html2po, {in, dir.filePath(u"manual.po"_s)});
    process.waitForFinished(-1);
    const double theirs = ChildrenCpuSeconds() - before;
    std::printf("html2po extracting the same document: %.3f s of CPU (exit %d); ours is %.1f%% of it (aim at "
                "most 33%%)\n",
        theirs, process.exitCode(), theirs > 0 ? 100.0 * best / theirs : 0.0);
    return 0;
}
