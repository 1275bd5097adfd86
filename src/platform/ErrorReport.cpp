/*
 * Passes each message to the reporter in place, under one mutex that also guards replacing it.
 */
#include "platform/ErrorReport.h"

#include "platform/StderrErrorReporter.h"

#include <QMutex>

namespace {

QMutex ReporterLock;
TErrorReporter *Current = nullptr;

TErrorReporter &StandardError()
{
    static TStderrErrorReporter reporter;
    return reporter;
}

} // namespace

void ReportError(const QString &message)
{
    // Held through Report itself, so a reporter must not call back into these functions: the mutex
    // is not recursive.
    QMutexLocker locker(&ReporterLock);
    (Current ? *Current : StandardError()).Report(message);
}

TErrorReporter *SetErrorReporter(TErrorReporter *reporter)
{
    QMutexLocker locker(&ReporterLock);
    TErrorReporter *previous = Current;
    Current = reporter;
    return previous;
}
