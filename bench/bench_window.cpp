// Figures of the main window, one per mode:
//   bench_window startup  prints "ready" once the window is shown and exposed
//                         (bench_window.sh times it from process start);
//   bench_window memory   shows the window with 10 KB of text in each pane,
//                         idles for a second and prints the resident memory;
//   bench_window idle     times the idle update with 1 MB of text in each pane;
//   bench_window document the same as memory with a 1 MB HTML document in the
//                         source pane instead, once the pane shows it; also
//                         with the processes of the browser view counted;
//   bench_window bare     the same as startup for a bare QTextEdit window of
//                         the same size, the yardstick of the start time.

#include "look/Fonts.h"
#include "panes/DocumentPane.h"
#include "panes/PaneView.h"
#include "window/FmTrans.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString Filler(qsizetype size)
{
    const QString sentence =
        u"The quick brown fox jumps over the lazy dog. Съешь же ещё этих булок. 我能吞下玻璃。\n"_s;
    QString text;
    while (text.size() < size)
        text += sentence;
    text.truncate(size);
    return text;
}

long StatusField(const QString &pid, const QByteArray &field)
{
    QFile status(u"/proc/"_s + pid + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
    return -1;
}

long ResidentKb()
{
    return StatusField(u"self"_s, "VmRSS:");
}

// The memory of this process and of every process it started (the
// browser's helpers), summed: resident, and proportional (shared pages
// counted once across them), in KB.
std::pair<long, long> MemoryWithChildren()
{
    const long self = QCoreApplication::applicationPid();
    QMap<long, long> parents;
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const long id = pid.toLong(&number);
        if (number)
            parents.insert(id, StatusField(pid, "PPid:"));
    }
    long rss = 0;
    long pss = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        long ancestor = it.key();
        while (ancestor > 1 && ancestor != self)
            ancestor = parents.value(ancestor, 0);
        if (ancestor != self)
            continue;
        QFile rollup(u"/proc/%1/smaps_rollup"_s.arg(it.key()));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields.at(0) == "Rss:")
                rss += fields.at(1).toLong();
            else if (fields.size() >= 2 && fields.at(0) == "Pss:")
                pss += fields.at(1).toLong();
        }
    }
    return {rss, pss};
}

void WhenExposed(QWidget &window, const std::function<void()> &then)
{
    auto *poll = new QTimer(&window);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, then] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            poll->stop();
            then();
        }
    });
    poll->start();
}

} // namespace

int main(int argc, char *argv[])
{
    const char *mode = argc > 1 ? argv[1] : "startup";
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(LoadProgramFont(), 8));

    auto ready = [] {
        std::printf("ready\n");
        std::fflush(stdout);
        std::_Exit(0);
    };
    if (std::strcmp(mode, "bare") == 0) {
        QTextEdit bare;
        bare.resize(414, 516);
        bare.show();
        WhenExposed(bare, ready);
        return QApplication::exec();
    }

    TFmTrans window;
    auto *source = window.findChild<TQuWebBrowser *>(u"quwbSrc"_s);
    auto *destination = window.findChild<TQuWebBrowser *>(u"quwbDst"_s);
    if (std::strcmp(mode, "idle") == 0) {
        source->SetText(Filler(1024 * 1024));
        destination->SetText(Filler(1024 * 1024));
        // What each change of a pane's state costs: the tool buttons' update.
        const QList<TPaneView *> views = window.findChildren<TPaneView *>();
        const int passes = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < passes; ++i)
            for (TPaneView *view : views)
                view->UpdateTools();
        std::printf("Pane tools' update with 1 MB of text in each pane: %.3f ms per pass (limit 5 ms)\n",
            double(timer.nsecsElapsed()) / 1e6 / passes);
        return 0;
    }

    const bool document = std::strcmp(mode, "document") == 0;
    const bool memory = document || std::strcmp(mode, "memory") == 0;
    if (document) {
        QString html;
        for (const QString &line : Filler(1024 * 1024).split(u'\n'))
            html += u"<p>"_s + line.toHtmlEscaped() + u" <b>bold</b> <a href=\"#x\">link</a></p>\n"_s;
        // Measured once the pane shows the document, whichever view it is.
        QObject::connect(source, &TQuWebBrowser::documentShown, qApp, [source](bool ok) {
            QTimer::singleShot(1000, qApp, [source, ok] {
                std::printf("Resident memory at idle, a 1 MB HTML document in the source pane: %ld KB (%s)\n",
                    ResidentKb(),
                    !ok                               ? "not shown"
                        : source->ShowsDocumentView() ? "browser view"
                                                      : "text view");
                const auto [rss, pss] = MemoryWithChildren();
                std::printf("The same with the browser's processes: %ld KB resident, %ld KB proportional "
                            "(shared pages counted once)\n",
                    rss, pss);
                std::fflush(stdout);
                std::_Exit(0);
            });
        });
        source->LoadDocument(html);
    } else if (memory) {
        source->SetText(Filler(10 * 1024));
        destination->SetText(Filler(10 * 1024));
    }
    window.show();
    WhenExposed(window, [memory, document, ready] {
        if (!memory)
            ready();
        if (document)
            return;
        QTimer::singleShot(1000, qApp, [] {
            std::printf(
                "Resident memory at idle, 10 KB of text in each pane: %ld KB (limit 60 MB)\n", ResidentKb());
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
    return QApplication::exec();
}
