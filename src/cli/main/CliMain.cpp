// quillory-cli: translates files, or standard input, from the command line.

#include "cli/CliProgram.h"
#include "cli/CliRequest.h"
#include "util/Version.h"

#include <QCoreApplication>

#include <csignal>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quillory-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORY_VERSION));
    // A closed pipe is a write error to report, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    return RunCliRequest(ParseCliRequest(QCoreApplication::arguments()));
}
