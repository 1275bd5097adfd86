// Figures of the main window, one per mode:
//   bench_window startup  prints "ready" once the window is shown and exposed
//                         (bench_window.sh times it from process start);
//   bench_window memory   shows the window with 10 KB of text in each pane,
//                         idles for a second and prints the resident memory;
//   bench_window idle     times the idle update with 1 MB of text in each pane;
//   bench_window document the same as memory with a 1 MB HTML document in the
//                         source pane instead;
//   bench_window bare     the same as startup for a bare QTextEdit window of
//                         the same size, the yardstick of the start time.

#include "app/FmTrans.h"
#include "look/Fonts.h"
#include "panes/WebBrowserWithUI.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

long ResidentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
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
        const int passes = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < passes; ++i)
            window.AppIdle();
        std::printf("Idle update with 1 MB of text in each pane: %.3f ms per pass (limit 5 ms)\n",
            double(timer.nsecsElapsed()) / 1e6 / passes);
        return 0;
    }

    const bool document = std::strcmp(mode, "document") == 0;
    const bool memory = document || std::strcmp(mode, "memory") == 0;
    if (document) {
        QString html;
        for (const QString &line : Filler(1024 * 1024).split(u'\n'))
            html += u"<p>"_s + line.toHtmlEscaped() + u" <b>bold</b> <a href=\"#x\">link</a></p>\n"_s;
        source->LoadDocument(html);
    } else if (memory) {
        source->SetText(Filler(10 * 1024));
        destination->SetText(Filler(10 * 1024));
    }
    window.show();
    WhenExposed(window, [memory, document, ready] {
        if (!memory)
            ready();
        QTimer::singleShot(1000, qApp, [document] {
            std::printf(document
                    ? "Resident memory at idle, a 1 MB HTML document in the source pane: %ld KB\n"
                    : "Resident memory at idle, 10 KB of text in each pane: %ld KB (limit 60 MB)\n",
                ResidentKb());
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
    return QApplication::exec();
}
