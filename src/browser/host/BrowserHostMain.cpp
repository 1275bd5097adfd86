// quillory-browser-host: the native messaging host of Quillory's browser
// extension. The browser starts it and speaks to it on standard input and
// output; it ends when the browser closes its input.

#include "browser/BrowserHost.h"
#include "util/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool WriteOut(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quillory-browser-host"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORY_VERSION));

    TBrowserHost host(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"quillory"_s));
    QObject::connect(&host, &TBrowserHost::output, &app, [](const QByteArray &frame) {
        // A browser that stopped reading has gone.
        if (!WriteOut(frame))
            QCoreApplication::exit(1);
    });
    QObject::connect(&host, &TBrowserHost::notice, &app,
        [](const QString &text) { std::fprintf(stderr, "quillory-browser-host: %s\n", qPrintable(text)); });

    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&host, &input] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                host.Receive(QByteArray(buffer, n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The browser closed the connection.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
    });
    return QCoreApplication::exec();
}
