/*
 * Prints each message behind the program's name and flushes at once, so nothing waits in a buffer.
 */
#include "platform/StderrErrorReporter.h"

#include <cstdio>

TStderrErrorReporter::TStderrErrorReporter(const QString &program)
    : FProgram(program)
{ }

void TStderrErrorReporter::Report(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(FProgram), qUtf8Printable(message));
    std::fflush(stderr);
}
